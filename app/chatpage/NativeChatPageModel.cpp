#include "app/chatpage/NativeChatPageModel.h"

#include <chrono>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/chatpage/NativeChatTimeline.h"
#include "app/design/BrannockPerform.h"
#include "app/design/BrannockPresentation.h"
#include "app/design/BrannockText.h"
#include "support/async/Repeat.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr auto reloadInterval = std::chrono::seconds(10);
constexpr double atBottomSlack = 2;

// A set of ids looked up by hash, without an allocation per id: open
// addressing over views of strings that outlive it.
class IDSet {
 public:
  explicit IDSet(std::size_t count) {
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.assign(size, nullptr);
  }
  // Adds `id`; false when it was there already.
  bool insert(const std::string& id) {
    for (std::size_t at = slotOf(id);; at = (at + 1) & (slots_.size() - 1)) {
      if (!slots_[at]) {
        slots_[at] = &id;
        return true;
      }
      if (*slots_[at] == id) return false;
    }
  }
  bool contains(const std::string& id) const {
    for (std::size_t at = slotOf(id);; at = (at + 1) & (slots_.size() - 1)) {
      if (!slots_[at]) return false;
      if (*slots_[at] == id) return true;
    }
  }

 private:
  std::size_t slotOf(const std::string& id) const { return std::hash<std::string>{}(id) & (slots_.size() - 1); }
  std::vector<const std::string*> slots_;
};

// The message text of an item (brannockMessageText's rule), without a copy.
std::string_view messageText(const JSONValue& item) {
  const JSONValue& source = brannockMessageSource(item);
  if (const JSONValue* text = source.find("text"); text && text->isString()) return *text->string();
  if (const JSONValue* content = source.find("content"); content && content->isString()) return *content->string();
  return {};
}

template <class Items>
bool holdsText(const Items& items, const std::string& text) {
  for (const auto& item : items) {
    if (text::canonicallyEqual(messageText(*item), text)) return true;
  }
  return false;
}

bool isAssistant(const JSONValue& item) {
  const JSONValue* role = brannockMessageSource(item).find("role");
  return role && role->string() && *role->string() == "assistant";
}

}  // namespace

NativeChatPageModel::NativeChatPageModel(NativeChatPageStore& store, Executor& main) : store_(store), main_(main) {
  reading_ = store_.chatPageReading();
  storeSubscription_ = store_.onChatPageWillChange([this] { storeWillChange(); });
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (alive) sync(true);
  });
  timer_ = spawn(main_, repeatEvery(reloadInterval, [this] {
                   const NativeChatPageReading now = store_.chatPageReading();
                   if (now.brannockVisible && !loading_ && !now.isBusy) startLoad();
                 }));
}

NativeChatPageModel::~NativeChatPageModel() {
  liveness_.invalidate();
  if (timer_) timer_.cancel();
}

// The store announces a change before making it: read it on the next turn,
// once for everything changed meanwhile.
void NativeChatPageModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    sync(false);
  });
}

void NativeChatPageModel::sync(bool first) {
  const NativeChatPageReading before = reading_;
  reading_ = store_.chatPageReading();
  const NativeChatPageReading& now = reading_;

  if (first) {
    if (now.brannockVisible) visibilityChanged(true);
  } else if (now.brannockVisible != before.brannockVisible) {
    visibilityChanged(now.brannockVisible);
  }
  if (!first) {
    if (now.memorySessionID != before.memorySessionID) {
      memorySessionReset();
      startLoad();
    }
    if (now.workspacePlaybackRevision != before.workspacePlaybackRevision && now.brannockVisible) startLoad();
    if (now.sentChatRevision != before.sentChatRevision) {
      pendingText_ = now.sentChatText;
      hasUnread_ = false;
      if (isAtBottom_ || followSentReply_) {
        followSentReply_ = true;
        ++scrollRequest_;
      }
    }
    if (now.isBusy != before.isBusy && !now.isBusy && now.lastChatTerminalStatus != "completed") {
      // The turn failed or was cancelled: its message will not arrive.
      pendingText_.clear();
      followSentReply_ = false;
    }
  }
  // The spoken reply's text is heard with its current value too.
  if ((first || now.spokenReplyText != before.spokenReplyText) && !now.spokenReplyText && !now.isBusy) {
    followSentReply_ = false;
  }
  if (!first) {
    if (now.chatFocusRequest != before.chatFocusRequest) focusComposerIfRequested();
    if (now.chatReveal != before.chatReveal) revealIfRequested();
    if (now.chatInputFocusRequest != before.chatInputFocusRequest) focusComposerIfRequested();
    if (now.dataGeneration != before.dataGeneration) {
      dataReset();
      startLoad();
    }
    if (now.lastReply != before.lastReply) {
      if (followSentReply_ || isAtBottom_) {
        ++endScrollNow_;
      } else if (!now.lastReply.empty() && !initialLayout_) {
        hasUnread_ = true;
      }
    }
  }
  changed();
}

void NativeChatPageModel::visibilityChanged(bool visible) {
  if (visible) {
    focusComposerIfRequested();
    if (reading_.chatReveal) {
      revealIfRequested();
    } else {
      startLoad();
    }
    return;
  }
  ++readID_;  // a read in flight no longer applies
  loading_ = false;
  chatInputFocused_ = false;
  relationshipOpen_ = false;
  searchOpen_ = false;
  store_.clearComposerSendFrame();
}

void NativeChatPageModel::memorySessionReset() {
  ++readID_;
  setTimeline({}, {});
  nextCursor_ = JSONValue();
  pendingText_.clear();
  loaded_ = false;
  loading_ = false;
  initialLayout_ = true;
  hasUnread_ = false;
  isAtBottom_ = true;
  followSentReply_ = false;
  lastItemMayHaveChanged();
}

void NativeChatPageModel::dataReset() {
  memorySessionReset();
  contentMinY_ = 0;
  relationshipOpen_ = false;
  searchOpen_ = false;
  chatInputFocused_ = false;
}

void NativeChatPageModel::composerDidSend(std::string text) {
  pendingText_ = std::move(text);
  followSentReply_ = true;
  ++scrollRequest_;
  hasUnread_ = false;
  changed();
}

void NativeChatPageModel::composerSendRefused(const std::string& text) {
  if (pendingText_ != text) return;
  pendingText_.clear();
  followSentReply_ = false;
  changed();
}

void NativeChatPageModel::startLoad() { spawn(main_, load(false)); }

Task<void> NativeChatPageModel::load(bool older) {
  auto alive = liveness_.token();
  // Read afresh: a trigger may run before the page has heard of a change.
  const NativeChatPageReading start = store_.chatPageReading();
  if (!start.isConnected || !start.brannockVisible) co_return;
  if (older && (loading_ || nextCursor_.isNull())) co_return;

  const std::int64_t generation = start.dataGeneration;
  const std::uint64_t readID = ++readID_;
  loading_ = true;
  changed();

  JSONValue::Object params{{"limit", JSONValue(pageLimit)}};
  if (older) params.emplace("before", nextCursor_);
  auto perform = brannockPerform(store_.pageCommands(), "chat.recent", std::move(params), false);
  std::optional<JSONValue> result = co_await perform;
  if (!alive) co_return;

  if (readID_ != readID) co_return;
  const NativeChatPageReading now = store_.chatPageReading();
  if (now.dataGeneration != generation || !now.brannockVisible) {
    loading_ = false;
    changed();
    co_return;
  }
  if (!result) {
    preparing_ = now.error == "history_projection_preparing";
    failed_ = !preparing_;
    loading_ = false;
    changed();
    co_return;
  }

  // The page's items are ours: move them out of the result.
  JSONValue::Array items;
  if (JSONValue::Object* object = result->mutableObject()) {
    if (auto found = object->find("items"); found != object->end()) {
      if (JSONValue::Array* array = found->second.mutableArray()) items = std::move(*array);
    }
  }
  std::vector<std::string> itemIDs;
  itemIDs.reserve(items.size());
  for (const JSONValue& item : items) itemIDs.push_back(brannockTimelineID(item));

  // The merged list is `first` followed by `second`.
  std::vector<JSONValue> none;
  std::vector<std::string> noIDs;
  std::vector<JSONValue>* first = &none;
  std::vector<std::string>* firstIDs = &noIDs;
  std::vector<JSONValue>* second = &none;
  std::vector<std::string>* secondIDs = &noIDs;
  bool joined = false;
  if (older) {
    first = &timeline_, firstIDs = &timelineIDs_;
    second = &items, secondIDs = &itemIDs;
    joined = true;
  } else if (!items.empty()) {
    first = &items, firstIDs = &itemIDs;
    // Joins in front of the loaded timeline when they share an id (or
    // nothing is loaded); else the page does not connect and replaces it.
    bool overlap = false;
    if (!timeline_.empty()) {
      IDSet pageIDs(itemIDs.size());
      for (const std::string& id : itemIDs) pageIDs.insert(id);
      for (const std::string& id : timelineIDs_) {
        if (pageIDs.contains(id)) {
          overlap = true;
          break;
        }
      }
    }
    if (timeline_.empty() || overlap) {
      second = &timeline_, secondIDs = &timelineIDs_;
      joined = true;
    }
  }

  const std::optional<std::string> lastID = lastVisibleID();
  const bool follow = older || initialLayout_ ? false : isAtBottom_;
  const bool checksUnread = !older && !initialLayout_ && !isAtBottom_ && !followSentReply_;
  std::unordered_set<std::string> shownIDs;
  if (checksUnread) {
    for (const std::size_t index : visibleOrder_) shownIDs.insert(timelineIDs_[index]);
  }

  // Unique by id, the first occurrence kept: decide first, then move, so
  // that the ids looked up stay where they are meanwhile. The timeline is
  // unique already, so its ids are only looked up when it comes second.
  std::vector<char> keepFirst(first->size());
  std::vector<char> keepSecond(second->size());
  {
    IDSet seen(first->size() + (second == &timeline_ ? 0 : second->size()));
    for (std::size_t i = 0; i < first->size(); ++i) keepFirst[i] = seen.insert((*firstIDs)[i]);
    for (std::size_t i = 0; i < second->size(); ++i) {
      keepSecond[i] = second == &timeline_ ? !seen.contains((*secondIDs)[i]) : seen.insert((*secondIDs)[i]);
    }
  }
  std::vector<JSONValue> unique;
  std::vector<std::string> uniqueIDs;
  unique.reserve(first->size() + second->size());
  uniqueIDs.reserve(first->size() + second->size());
  auto take = [&](std::vector<JSONValue>& from, std::vector<std::string>& fromIDs, const std::vector<char>& keep) {
    for (std::size_t i = 0; i < from.size(); ++i) {
      if (!keep[i]) continue;
      unique.push_back(std::move(from[i]));
      uniqueIDs.push_back(std::move(fromIDs[i]));
    }
  };
  take(*first, *firstIDs, keepFirst);
  take(*second, *secondIDs, keepSecond);
  setTimeline(std::move(unique), std::move(uniqueIDs));

  if (checksUnread) {
    for (const std::size_t index : visibleOrder_) {
      if (isAssistant(timeline_[index]) && !shownIDs.count(timelineIDs_[index])) {
        hasUnread_ = true;
        break;
      }
    }
  }
  if (follow && lastVisibleID() != lastID) ++scrollRequest_;
  if (older || !loaded_ || !joined) {
    const JSONValue* cursor = result->find("nextCursor");
    nextCursor_ = cursor ? *cursor : JSONValue();
  }
  failed_ = false;
  preparing_ = false;
  loaded_ = true;
  if (!now.isBusy && !pendingText_.empty()) {
    for (const JSONValue& item : timeline_) {
      if (text::canonicallyEqual(messageText(item), pendingText_)) {
        pendingText_.clear();
        break;
      }
    }
  }
  loading_ = false;
  lastItemMayHaveChanged();
  changed();
}

// The chat log's observer of the last visible item's id.
void NativeChatPageModel::lastItemMayHaveChanged() {
  std::optional<std::string> id = lastVisibleID();
  if (id == lastVisibleID_) return;
  lastVisibleID_ = std::move(id);
  if (!lastVisibleID_) return;
  if (!initialLayout_ && !followSentReply_) return;
  initialLayout_ = false;
  ++endScrollNow_;
  const NativeChatPageReading now = store_.chatPageReading();
  if (!now.isBusy && !now.spokenReplyText) followSentReply_ = false;
}

void NativeChatPageModel::focusComposerIfRequested() {
  if (!reading_.brannockVisible) return;
  if (reading_.chatFocusRequest == handledFocusRequest_ && reading_.chatInputFocusRequest == handledLegacyFocusRequest_) {
    return;
  }
  handledFocusRequest_ = reading_.chatFocusRequest;
  handledLegacyFocusRequest_ = reading_.chatInputFocusRequest;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive || !store_.chatPageReading().brannockVisible) return;
    chatInputFocused_ = true;
    ++focusGrants_;
    changed();
  });
}

void NativeChatPageModel::revealIfRequested() {
  if (!reading_.brannockVisible || !reading_.chatReveal) return;
  initialLayout_ = false;
  followSentReply_ = false;
  spawn(main_, reveal(*reading_.chatReveal));
}

Task<void> NativeChatPageModel::reveal(NativeChatReveal request) {
  auto alive = liveness_.token();
  auto reload = load(false);
  co_await reload;
  if (!alive) co_return;
  // Cleared, or replaced by a newer request whose own run reveals it.
  if (store_.chatPageReading().chatReveal != request) co_return;
  store_.clearChatReveal();
  std::vector<JSONValue> shown;
  shown.reserve(visible_.size());
  for (const JSONValue* item : visible_) shown.push_back(*item);
  const auto index = nativeChatIndexForSpokenText(request.text, shown);
  revealTargetID_ = index ? std::optional(itemID(*index)) : std::nullopt;
  ++revealRequest_;
  changed();
}

void NativeChatPageModel::setViewportHeight(double height) {
  if (height == viewportHeight_) return;
  viewportHeight_ = height;
  updateAtBottom();
  changed();
}

void NativeChatPageModel::setContentGeometry(double top, double bottom, double height) {
  // A row that finishes its layout after the log scrolled (a receipt whose
  // controls settle a frame later) makes the content taller without any
  // scroll. A log that stood at its end stays there instead of showing the
  // end pushed out of view.
  if (observedAtBottom_.value_or(false) && !initialLayout_ && observedTop_ == top && contentHeight_ &&
      height > *contentHeight_ && bottom > viewportHeight_ + atBottomSlack) {
    contentBottom_ = bottom;
    contentHeight_ = height;
    ++endScrollNow_;
    changed();
    return;
  }
  const bool bottomMoved = contentBottom_ != bottom;
  contentBottom_ = bottom;
  if (bottomMoved) updateAtBottom();
  if (observedTop_ != top) {
    observedTop_ = top;
    // The content moved down: the user scrolls towards older messages.
    if (top > contentMinY_ + atBottomSlack && !initialLayout_) followSentReply_ = false;
    contentMinY_ = top;
  }
  if (contentHeight_ != height) {
    contentHeight_ = height;
    if (followSentReply_) ++endScrollNow_;
  }
  changed();
}

void NativeChatPageModel::updateAtBottom() {
  const bool atBottom = viewportHeight_ > 0 && contentBottom_ && *contentBottom_ <= viewportHeight_ + atBottomSlack;
  if (observedAtBottom_ == atBottom) return;
  observedAtBottom_ = atBottom;
  isAtBottom_ = atBottom;
  if (atBottom) hasUnread_ = false;
}

void NativeChatPageModel::retry() { startLoad(); }

void NativeChatPageModel::loadEarlier() { spawn(main_, load(true)); }

void NativeChatPageModel::showNewMessages() {
  hasUnread_ = false;
  followSentReply_ = reading_.isBusy;
  ++scrollRequest_;
  changed();
}

void NativeChatPageModel::openRelationship() {
  relationshipOpen_ = true;
  changed();
}

void NativeChatPageModel::openSearch() {
  searchOpen_ = true;
  changed();
}

void NativeChatPageModel::closeSheets() {
  relationshipOpen_ = false;
  searchOpen_ = false;
  changed();
}

void NativeChatPageModel::setChatInputFocused(bool focused) {
  if (chatInputFocused_ == focused) return;
  chatInputFocused_ = focused;
  changed();
}

void NativeChatPageModel::disappear() {
  chatInputFocused_ = false;
  store_.clearComposerSendFrame();
  changed();
}

void NativeChatPageModel::setTimeline(std::vector<JSONValue> items, std::vector<std::string> ids) {
  timeline_ = std::move(items);
  timelineIDs_ = std::move(ids);
  visibleOrder_ = nativeBrannockTimelineOrder(timeline_);
  visible_.clear();
  visible_.reserve(visibleOrder_.size());
  for (const std::size_t index : visibleOrder_) visible_.push_back(&timeline_[index]);
  ++timelineRevision_;
}

std::optional<std::string> NativeChatPageModel::lastVisibleID() const {
  if (visibleOrder_.empty()) return std::nullopt;
  return timelineIDs_[visibleOrder_.back()];
}

JSONValue NativeChatPageModel::state() const {
  const JSONValue* character = reading_.snapshot.find("character");
  if (!character) return JSONValue();
  const JSONValue* inner = character->find("state");
  if (inner && inner->isObject() && !inner->dictionary().empty()) return *inner;
  return *character;
}

std::string NativeChatPageModel::currentMood() const { return state().text("currentMood", ""); }

std::optional<std::string> NativeChatPageModel::notice() const {
  if (preparing_) return L("历史记录准备中，请稍后重试。");
  if (failed_) return L("聊天读取失败，请重试。");
  return std::nullopt;
}

std::string NativeChatPageModel::loadEarlierTitle() const { return L(loading_ ? "正在加载…" : "加载更早的消息"); }

bool NativeChatPageModel::showsEmpty() const { return loaded_ && visible_.empty(); }

std::optional<JSONValue> NativeChatPageModel::pendingItem() const {
  if (pendingText_.empty() || holdsText(visible_, pendingText_)) return std::nullopt;
  return JSONValue::object({{"role", JSONValue("user")}, {"text", JSONValue(pendingText_)}});
}

std::optional<JSONValue> NativeChatPageModel::arrivingReplyItem() const {
  if (!reading_.isBusy || reading_.lastReply.empty()) return std::nullopt;
  return JSONValue::object({{"role", JSONValue("assistant")},
                            {"presenceIntent", JSONValue(reading_.chatPresenceIntent)},
                            {"text", JSONValue(reading_.lastReply)}});
}

bool NativeChatPageModel::showsTypingIndicator() const {
  if (reading_.isBusy) return true;
  if (!reading_.spokenReplyText) return false;
  return visible_.empty() || !text::canonicallyEqual(*reading_.spokenReplyText, messageText(*visible_.back()));
}

NativeSpokenReplyState NativeChatPageModel::spokenReply() const {
  return {reading_.spokenReplyText, reading_.spokenReplyMain, reading_.spokenReplyAside};
}

void NativeChatPageModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
