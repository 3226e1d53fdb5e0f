#include "app/chatpage/NativeChatPageModel.h"

#include <chrono>
#include <set>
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

std::optional<std::string> lastIDOf(const std::vector<JSONValue>& visible) {
  if (visible.empty()) return std::nullopt;
  return brannockTimelineID(visible.back());
}

bool holdsText(const std::vector<JSONValue>& items, const std::string& text) {
  for (const JSONValue& item : items) {
    if (text::canonicallyEqual(brannockMessageText(item), text)) return true;
  }
  return false;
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
  timeline_.clear();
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

  const JSONValue::Array& items = result->list("items");
  std::set<std::string> existing;
  for (const JSONValue& item : timeline_) existing.insert(brannockTimelineID(item));
  bool overlap = false;
  for (const JSONValue& item : items) {
    if (existing.count(brannockTimelineID(item))) {
      overlap = true;
      break;
    }
  }
  std::vector<JSONValue> merged;
  bool joined = false;
  if (older) {
    merged = timeline_;
    merged.insert(merged.end(), items.begin(), items.end());
    joined = true;
  } else if (!items.empty() && !timeline_.empty() && !overlap) {
    merged.assign(items.begin(), items.end());  // does not connect: replaces
  } else if (!items.empty()) {
    merged.assign(items.begin(), items.end());
    merged.insert(merged.end(), timeline_.begin(), timeline_.end());
    joined = true;
  }

  const std::vector<JSONValue> shownBefore = nativeBrannockTimelineItems(timeline_);
  const std::optional<std::string> lastID = lastIDOf(shownBefore);
  std::set<std::string> shownIDs;
  for (const JSONValue& item : shownBefore) shownIDs.insert(brannockTimelineID(item));
  const bool follow = older || initialLayout_ ? false : isAtBottom_;

  std::vector<JSONValue> unique;
  unique.reserve(merged.size());
  std::set<std::string> seen;
  for (JSONValue& item : merged) {
    if (seen.insert(brannockTimelineID(item)).second) unique.push_back(std::move(item));
  }
  timeline_ = std::move(unique);

  const std::vector<JSONValue> shown = nativeBrannockTimelineItems(timeline_);
  if (!older && !initialLayout_ && !isAtBottom_ && !followSentReply_) {
    for (const JSONValue& item : shown) {
      if (brannockMessageSource(item).text("role", "") == "assistant" && !shownIDs.count(brannockTimelineID(item))) {
        hasUnread_ = true;
        break;
      }
    }
  }
  if (follow && lastIDOf(shown) != lastID) ++scrollRequest_;
  if (older || !loaded_ || !joined) {
    const JSONValue* cursor = result->find("nextCursor");
    nextCursor_ = cursor ? *cursor : JSONValue();
  }
  failed_ = false;
  preparing_ = false;
  loaded_ = true;
  if (!now.isBusy && holdsText(timeline_, pendingText_)) pendingText_.clear();
  loading_ = false;
  lastItemMayHaveChanged();
  changed();
}

// The chat log's observer of the last visible item's id.
void NativeChatPageModel::lastItemMayHaveChanged() {
  std::optional<std::string> id = lastIDOf(items());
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
  const std::vector<JSONValue> shown = items();
  const auto index = nativeChatIndexForSpokenText(request.text, shown);
  revealTargetID_ = index ? std::optional(brannockTimelineID(shown[*index])) : std::nullopt;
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

std::vector<JSONValue> NativeChatPageModel::items() const { return nativeBrannockTimelineItems(timeline_); }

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

bool NativeChatPageModel::showsEmpty() const { return loaded_ && items().empty(); }

std::optional<JSONValue> NativeChatPageModel::pendingItem() const {
  if (pendingText_.empty() || holdsText(items(), pendingText_)) return std::nullopt;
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
  const std::vector<JSONValue> shown = items();
  return shown.empty() || !text::canonicallyEqual(*reading_.spokenReplyText, brannockMessageText(shown.back()));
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
