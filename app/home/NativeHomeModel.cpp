#include "app/home/NativeHomeModel.h"

#include <chrono>
#include <unordered_map>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/design/BrannockText.h"
#include "backend/clientrules/TextRules.h"
#include "store/NativeActivityAnalysis.h"
#include "store/navigation/NativeSettingsRegistry.h"
#include "support/async/Repeat.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr auto reloadInterval = std::chrono::seconds(30);

bool isVisible(const NativeHomeReading& reading) {
  return reading.isConnected && reading.workspaceVisible && reading.tab == NativeWorkbenchTab::todo &&
         !reading.detailOpen;
}

// The member of a result, moved out of it.
JSONValue take(JSONValue& result, std::string_view key) {
  JSONValue::Object* object = result.mutableObject();
  if (!object) return JSONValue();
  auto found = object->find(std::string(key));
  if (found == object->end()) return JSONValue();
  return std::move(found->second);
}

}  // namespace

NativeHomeModel::NativeHomeModel(NativeHomeStore& store, Executor& main) : store_(store), main_(main) {
  reading_ = store_.homeReading();
  storeSubscription_ = store_.onHomeWillChange([this] { storeWillChange(); });
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (alive) sync(true);
  });
  timer_ = spawn(main_, repeatEvery(reloadInterval, [this] {
                   // A tick never piles a load on a running one.
                   if (isVisible(store_.homeReading()) && !loading_) reloadAll();
                 }));
}

NativeHomeModel::~NativeHomeModel() {
  liveness_.invalidate();
  if (timer_) timer_.cancel();
}

// The store announces a change before making it: read it on the next turn,
// once for everything changed meanwhile.
void NativeHomeModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    sync(false);
  });
}

void NativeHomeModel::sync(bool first) {
  const NativeHomeReading before = reading_;
  reading_ = store_.homeReading();
  const NativeHomeReading& now = reading_;
  const bool visibleNow = isVisible(now);

  if (first || visibleNow != isVisible(before)) {
    if (visibleNow) {
      reloadAll();
    } else {
      invalidateReads();
      loading_ = false;
    }
  }
  if (!first) {
    if (now.activityDataRevision != before.activityDataRevision && visibleNow) spawnWhileAlive(main_, liveness_.token(), [this] { return load(false); });
    if (now.workspacePlaybackRevision != before.workspacePlaybackRevision && visibleNow) spawnWhileAlive(main_, liveness_.token(), [this] { return loadLatest(); });
    if (now.dataGeneration != before.dataGeneration) {
      // A new data source: back to the state before the first answer,
      // except that a failure row stays until a load succeeds.
      invalidateReads();
      setDays({});
      setLatest(JSONValue());
      nextCursor_ = JSONValue();
      loaded_ = false;
      loading_ = false;
      reloadAll();
    }
  }
  changed();
}

void NativeHomeModel::reloadAll() { spawnWhileAlive(main_, liveness_.token(), [this] { return loadAll(); }); }

Task<void> NativeHomeModel::loadAll() {
  auto alive = liveness_.token();
  auto days = load(false);
  co_await days;
  if (!alive) co_return;
  auto latest = loadLatest();
  co_await latest;
}

void NativeHomeModel::invalidateReads() {
  ++readID_;
  ++latestReadID_;
}

Task<void> NativeHomeModel::load(bool older) {
  auto alive = liveness_.token();
  // Read afresh: a trigger may run before the page has heard of a change.
  const NativeHomeReading start = store_.homeReading();
  if (!isVisible(start)) co_return;
  if (older && (loading_ || nextCursor_.isNull())) co_return;

  const std::uint64_t token = ++readID_;
  const std::int64_t generation = start.dataGeneration;
  const std::size_t shown = days_.size();
  loading_ = true;
  changed();

  std::vector<JSONValue> collected;
  JSONValue cursor = older ? nextCursor_ : JSONValue();
  for (;;) {
    JSONValue::Object params;
    if (!cursor.isNull()) params.emplace("cursor", cursor);
    auto perform = brannockPerform(store_.pageCommands(), "matters.days", std::move(params), false);
    std::optional<JSONValue> result = co_await perform;
    if (!alive) co_return;

    const NativeHomeReading now = store_.homeReading();
    if (readID_ != token || now.dataGeneration != generation || !isVisible(now)) break;
    if (!result) {
      // A failed later page of a reload drops the pages collected before it.
      failed_ = true;
      break;
    }
    JSONValue pageDays = take(*result, "days");
    JSONValue next = take(*result, "nextCursor");
    bool addedDay = false;
    if (JSONValue::Array* page = pageDays.mutableArray()) {
      addedDay = !page->empty();
      for (JSONValue& day : *page) collected.push_back(std::move(day));
    }
    // A reload keeps fetching until it holds as many days as the page showed,
    // so the user's scroll depth survives; a page without days, or one that
    // hands back the cursor it was asked with, ends it with what it has.
    const bool repeated = !cursor.isNull() && next == cursor;
    if (!older && collected.size() < shown && !next.isNull() && addedDay && !repeated) {
      cursor = std::move(next);
      continue;
    }
    if (older) {
      std::vector<JSONValue> joined = days_;
      joined.reserve(joined.size() + collected.size());
      for (JSONValue& day : collected) joined.push_back(std::move(day));
      setDays(std::move(joined));
    } else {
      setDays(std::move(collected));
    }
    nextCursor_ = std::move(next);
    loaded_ = true;
    failed_ = false;
    break;
  }
  // Only the newest load ends the loading state.
  if (readID_ == token) loading_ = false;
  changed();
}

Task<void> NativeHomeModel::loadLatest() {
  auto alive = liveness_.token();
  const NativeHomeReading start = store_.homeReading();
  if (!isVisible(start)) co_return;
  const std::uint64_t token = ++latestReadID_;
  const std::int64_t generation = start.dataGeneration;
  auto perform = brannockPerform(store_.pageCommands(), "character.speech", {}, false);
  std::optional<JSONValue> result = co_await perform;
  if (!alive) co_return;
  const NativeHomeReading now = store_.homeReading();
  // A failed read keeps the line shown.
  if (latestReadID_ != token || now.dataGeneration != generation || !isVisible(now) || !result) co_return;
  setLatest(std::move(*result));
  changed();
}

void NativeHomeModel::setDays(std::vector<JSONValue> days) {
  days_ = std::move(days);
  ++daysRevision_;
}

void NativeHomeModel::setLatest(JSONValue latest) {
  latest_ = std::move(latest);
  bubbleText_.clear();
  if (!latest_.isNull()) bubbleText_ = clientrules::text::split(brannockMessageText(latest_)).displayText;
}

void NativeHomeModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

bool NativeHomeModel::visible() const { return isVisible(reading_); }

std::string NativeHomeModel::today() const { return days_.empty() ? std::string() : days_.front().text("logicalDay", ""); }

std::optional<std::string> NativeHomeModel::featuredDay() const {
  for (const JSONValue& day : days_) {
    if (!nativeDayIsEmpty(day)) return day.text("logicalDay", "");
  }
  return std::nullopt;
}

std::string NativeHomeModel::mood() const {
  const JSONValue* character = reading_.snapshot.find("character");
  if (!character) return {};
  const JSONValue* state = character->find("state");
  const JSONValue& source = state && state->isObject() && !state->dictionary().empty() ? *state : *character;
  return source.text("mood", "");
}

std::optional<std::string> NativeHomeModel::analysisNotice() const {
  const JSONValue* health = reading_.snapshot.find("analysisHealth");
  if (!health) return std::nullopt;
  auto notice = nativeActivityAnalysisNotice(*health, NativeLocalization::language());
  if (!notice) return std::nullopt;
  return std::move(notice->message);
}

bool NativeHomeModel::showsEmptyState() const {
  if (!loaded_ || failed_) return false;
  for (const JSONValue& day : days_) {
    if (!nativeDayIsEmpty(day)) return false;
  }
  return true;
}

bool NativeHomeModel::recording() const {
  const JSONValue* debug = reading_.settings.find("debug");
  return debug && debug->flag("activitySamplingEnabled", false);
}

NativeRecordingEmptyState NativeHomeModel::emptyState(std::string_view language) const {
  return nativeRecordingEmptyState(recording(), language);
}

std::vector<NativeHomeDayEntry> NativeHomeModel::dayEntries() const {
  std::vector<NativeHomeDayEntry> entries;
  entries.reserve(days_.size());
  const std::string first = today();
  std::optional<std::string> featured;
  std::unordered_map<std::string, int> seen;
  for (std::size_t i = 0; i < days_.size(); ++i) {
    NativeHomeDayEntry entry;
    entry.index = i;
    const std::string logicalDay = days_[i].text("logicalDay", "");
    entry.key = logicalDay;
    if (const int count = ++seen[logicalDay]; count > 1) {
      // Appended in two steps: GCC 12 at -O3 warns falsely about overlap on
      // `"#" + string`.
      entry.key += '#';
      entry.key += std::to_string(count);
    }
    if (nativeDayIsEmpty(days_[i])) {
      entry.kind = logicalDay == first ? NativeHomeDayEntry::Kind::nothingToday : NativeHomeDayEntry::Kind::blank;
    } else {
      entry.kind = NativeHomeDayEntry::Kind::presentation;
      if (!featured) featured = logicalDay;
      entry.featured = *featured == logicalDay;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

NativeMatterDayPresentation NativeHomeModel::dayPresentation(const NativeHomeDayEntry& entry,
                                                             std::string_view language) const {
  if (entry.index >= days_.size()) return {};
  return nativeMatterDayPresentation(days_[entry.index], today(), entry.featured, language);
}

std::string NativeHomeModel::earlierTitle(std::string_view language) const {
  return NativeLocalization::text(loading_ ? "正在加载…" : "更早", language);
}

JSONValue NativeHomeModel::performanceContents() const {
  JSONValue::Array names;
  for (const JSONValue& day : days_) {
    for (const JSONValue& matter : day.list("matters")) {
      const JSONValue* name = matter.find("name");
      names.push_back(name ? *name : JSONValue());
    }
  }
  return JSONValue::object(
      {{"matterNames", JSONValue(std::move(names))}, {"loading", JSONValue(loading_)}, {"failed", JSONValue(failed_)}});
}

void NativeHomeModel::retry() { spawnWhileAlive(main_, liveness_.token(), [this] { return load(false); }); }

void NativeHomeModel::loadEarlier() { spawnWhileAlive(main_, liveness_.token(), [this] { return load(true); }); }

void NativeHomeModel::reply() {
  NativeWorkbenchNavigation& navigation = store_.workbenchNavigation();
  navigation.showBrannock();
  navigation.requestChatFocus();
}

void NativeHomeModel::enableRecording() {
  const auto& targets = NativeSettingsRegistry::legacyTargets();
  const auto found = targets.find("records");
  if (found == targets.end()) return;
  store_.workbenchNavigation().openSettings(found->second);
}

void NativeHomeModel::open(std::string_view dayKey, const NativeMatterDayTarget& target) {
  for (const NativeHomeDayEntry& entry : dayEntries()) {
    if (entry.key != dayKey) continue;
    store_.workbenchNavigation().openDetail(nativeMatterDayOpen(days_[entry.index], target));
    return;
  }
}

}  // namespace kw
