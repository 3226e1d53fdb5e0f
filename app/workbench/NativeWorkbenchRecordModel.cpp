#include "app/workbench/NativeWorkbenchRecordModel.h"

#include <exception>
#include <functional>
#include <utility>

#include "app/home/NativeActivityDetailModel.h"
#include "support/async/Cancellation.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr std::string_view failureEvent = "workbench.detail_failed";

const JSONValue& member(const JSONValue& value, std::string_view key) {
  static const JSONValue null;
  const JSONValue* found = value.find(key);
  return found ? *found : null;
}

// While the store shows one of these, the window's banner reports the
// failure and the page stays quiet.
bool isTransportError(const std::optional<std::string>& error) {
  return error && text::isOneOf(*error, {"backend_unreachable", "response_interrupted", "http_error",
                                         "invalid_response", "response_too_large"});
}

// A week distribution, or none when its read failed: the page shows the
// record without that part rather than failing.
Task<std::optional<JSONValue>> weekDistribution(NativePageCommands& commands, std::string name) {
  try {
    auto call = commands.invoke(std::move(name), {{"range", JSONValue("week")}});
    JSONValue answer = co_await call;
    co_return answer;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace

JSONValue nativeWorkbenchLine(std::string_view cardID, const JSONValue& distribution) {
  for (const JSONValue& line : distribution.list("lines")) {
    for (const JSONValue& record : line.list("records")) {
      const JSONValue* id = record.find("cardId");
      const std::string_view recordID = id && id->isString() ? std::string_view(*id->string()) : std::string_view();
      if (recordID == cardID) return line;
    }
  }
  return JSONValue();
}

NativeWorkbenchRecordModel::NativeWorkbenchRecordModel(NativeDetailStore& store, Executor& main, std::string cardID,
                                                       std::size_t depth)
    : store_(store), navigation_(store.workbenchNavigation()), main_(main), cardID_(std::move(cardID)), depth_(depth) {
  workspaceVisible_ = store_.detailReading().workspaceVisible;
  storeSubscription_ = store_.onDetailWillChange([this] { storeWillChange(); });
  pathSubscription_ = navigation_.detailPath().subscribe(
      [this](const std::vector<NativeWorkbenchDetail>& path) { pathPublished(path); });
}

NativeWorkbenchRecordModel::~NativeWorkbenchRecordModel() {
  liveness_.invalidate();
  if (appearTask_) appearTask_.cancel();
}

void NativeWorkbenchRecordModel::appear() {
  if (appearTask_) appearTask_.cancel();
  appearTask_ = spawnWhileAlive(main_, liveness_.token(), [this] { return load(); });
}

void NativeWorkbenchRecordModel::disappear() {
  if (appearTask_) appearTask_.cancel();
  appearTask_ = {};
}

bool NativeWorkbenchRecordModel::tops(const std::vector<NativeWorkbenchDetail>& path) const {
  return path.size() == depth_ + 1 && path.back().kind == NativeWorkbenchDetail::Kind::record &&
         path.back().cardID == cardID_;
}

bool NativeWorkbenchRecordModel::active() const { return tops(navigation_.detailPath().get()); }

NativeWorkbenchRecordModel::Content NativeWorkbenchRecordModel::content() const {
  if (loading_) return Content::loading;
  if (!member(detail_, "batch").text("id", "").empty()) return Content::record;
  if (failed_ && isTransportError(store_.detailReading().error)) return Content::blank;
  return Content::failure;
}

std::string NativeWorkbenchRecordModel::loadingText(std::string_view language) {
  return NativeLocalization::text("正在读取记录", language);
}

std::string NativeWorkbenchRecordModel::failureText(std::string_view language) const {
  return NativeLocalization::text(failed_ ? "读取失败，请重试" : "来源不可用", language);
}

void NativeWorkbenchRecordModel::retry() { spawnWhileAlive(main_, liveness_.token(), [this] { return load(); }); }

void NativeWorkbenchRecordModel::askBrannock() {
  const JSONValue& card = nativeActivityCard(detail_);
  const std::string* title = member(card, "title").string();
  std::string summary;
  if (const std::string* text = member(card, "summary").string()) {
    summary = *text;
  } else {
    summary = detail_.text("subtitle", "");
  }
  store_.attachChatReference(title ? *title : NativeLocalization::text("活动记录", NativeLocalization::language()),
                             std::move(summary), {cardID_});
}

std::function<void(bool)> NativeWorkbenchRecordModel::busyReporter() const {
  NativeDetailStore* store = &store_;
  const std::int64_t generation = store_.detailReading().dataGeneration;
  return [store, generation](bool busy) {
    if (store->detailReading().dataGeneration != generation) return;
    store->workbenchNavigation().setDetailBusy(busy);
  };
}

Task<void> NativeWorkbenchRecordModel::load() {
  if (readID_) co_return;
  if (!active()) co_return;
  const NativeDetailReading start = store_.detailReading();
  // A page that starts hidden keeps its loading row until it is read.
  if (!start.workspaceVisible) co_return;

  auto alive = liveness_.token();
  NativeDetailStore& store = store_;
  const std::int64_t generation = start.dataGeneration;
  const std::uint64_t read = ++lastReadID_;
  readID_ = read;
  // Only a page with nothing to show shows the loading row; a reload keeps
  // the record in place.
  loading_ = detail_.isNull();
  failed_ = false;
  changed();

  // Whatever way the read ends, only the read that still holds the token
  // clears it and the loading row.
  auto finish = [this, read] {
    if (readID_ == read) {
      readID_.reset();
      loading_ = false;
    }
    changed();
  };
  // Whether an answer still belongs on this page.
  auto current = [this, &store, read, generation](bool cancelled) {
    const NativeDetailReading now = store.detailReading();
    return !cancelled && active() && readID_ == read && now.dataGeneration == generation && now.workspaceVisible;
  };

  JSONValue answer;
  std::exception_ptr error;
  try {
    auto call = store.pageCommands().invoke("activity.batch.detail", {{"batchId", JSONValue(cardID_)}});
    answer = co_await call;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  bool cancelled = co_await isCancelled();
  if (error) {
    if (!cancelled && readID_ == read && store.detailReading().dataGeneration == generation) {
      loading_ = false;
      failed_ = true;
      store.recordFailure("error", failureEvent, error, "detail_read");
    }
    finish();
    co_return;
  }
  if (!current(cancelled)) {
    finish();
    co_return;
  }
  detail_ = std::move(answer);
  loading_ = false;
  changed();
  if (member(detail_, "batch").text("id", "").empty()) {
    finish();
    co_return;
  }

  auto matters = weekDistribution(store.pageCommands(), "matters.distribution");
  std::optional<JSONValue> matterAnswer = co_await matters;
  if (!alive) co_return;
  cancelled = co_await isCancelled();
  if (!current(cancelled)) {
    finish();
    co_return;
  }
  matter_ = matterAnswer ? nativeWorkbenchLine(cardID_, member(*matterAnswer, "distribution")) : JSONValue();
  changed();

  // The store answers this command with the inner distribution itself.
  auto worklines = weekDistribution(store.pageCommands(), "worklines.distribution");
  std::optional<JSONValue> worklineAnswer = co_await worklines;
  if (!alive) co_return;
  cancelled = co_await isCancelled();
  if (!current(cancelled)) {
    finish();
    co_return;
  }
  const JSONValue line = worklineAnswer ? nativeWorkbenchLine(cardID_, *worklineAnswer) : JSONValue();
  projectName_ = line.text("id", "") == "unclassified" ? std::string() : line.text("name", "");
  finish();
}

void NativeWorkbenchRecordModel::pathPublished(const std::vector<NativeWorkbenchDetail>& path) {
  // Back on top of the stack: read again only what has nothing to show or
  // failed; a shown record stays as it is.
  if (tops(path) && (detail_.isNull() || failed_)) spawnWhileAlive(main_, liveness_.token(), [this] { return load(); });
}

void NativeWorkbenchRecordModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    sync();
  });
}

void NativeWorkbenchRecordModel::sync() {
  const bool visible = store_.detailReading().workspaceVisible;
  const bool shown = visible && !workspaceVisible_;
  workspaceVisible_ = visible;
  // The window shown again reloads the active page, even one that shows a
  // record (which stays in place meanwhile).
  if (shown && active()) spawnWhileAlive(main_, liveness_.token(), [this] { return load(); });
  changed();
}

void NativeWorkbenchRecordModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
