#include "app/home/NativeActivityDetailModel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/design/BrannockText.h"
#include "app/home/NativeMatterDetail.h"
#include "app/review/NativeReviewCategoryLabel.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr double millisecondsPerDay = 86'400'000;

const JSONValue& member(const JSONValue& value, std::string_view key) {
  static const JSONValue null;
  const JSONValue* found = value.find(key);
  return found ? *found : null;
}

// A number member of the card, else of the batch, else 0.
double cardNumber(const JSONValue& detail, std::string_view key) {
  if (const auto number = member(nativeActivityCard(detail), key).number()) return *number;
  if (const auto number = member(member(detail, "batch"), key).number()) return *number;
  return 0;
}

std::string clockRange(const JSONValue& start, const JSONValue& end, std::string_view language) {
  return brannockClock(start, language) + " – " + brannockClock(end, language);
}

}  // namespace

const JSONValue& nativeActivityCard(const JSONValue& detail) {
  const JSONValue& card = member(detail, "card");
  if (card.isObject() && !card.dictionary().empty()) return card;
  return detail;
}

std::optional<std::string> nativeActivityEvidenceMessage(const JSONValue& detail, Clock::WallTime now,
                                                         std::string_view language) {
  if (!detail.list("facts").empty()) return std::nullopt;
  if (!detail.list("localArtifacts").empty()) return std::nullopt;
  for (const JSONValue& artifact : detail.list("artifacts")) {
    if (!artifact.flag("isDeleted", false)) return std::nullopt;
  }
  const double end = cardNumber(detail, "endAt");
  const std::optional<double> days = member(detail, "evidenceRetentionDays").number();
  const double nowMilliseconds =
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  // Strictly before the boundary: a record that ends exactly on it is kept.
  if (days && *days > 0 && end > 0 && end < nowMilliseconds - *days * millisecondsPerDay) {
    return NativeLocalization::text("来源证据已按保留期清理，记录和回顾仍然保留。", language);
  }
  return NativeLocalization::text("这条记录没有可核对的来源证据。", language);
}

std::optional<std::string> nativeActivityEvidenceMessage(const JSONValue& detail, Clock::WallTime now) {
  return nativeActivityEvidenceMessage(detail, now, NativeLocalization::language());
}

NativeActivityDetailModel::NativeActivityDetailModel(NativeDetailStore& store, Executor& main, Inputs inputs)
    : store_(store), main_(main), inputs_(std::move(inputs)) {
  storeSubscription_ = store_.onDetailWillChange([this] { storeWillChange(); });
}

NativeActivityDetailModel::~NativeActivityDetailModel() { liveness_.invalidate(); }

void NativeActivityDetailModel::appear() {
  if (detailGeneration_) return;
  detailGeneration_ = store_.detailReading().dataGeneration;
  changed();
}

void NativeActivityDetailModel::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  changed();
}

bool NativeActivityDetailModel::available() const {
  const NativeDetailReading reading = store_.detailReading();
  return reading.isConnected && reading.workspaceVisible && detailGeneration_ &&
         *detailGeneration_ == reading.dataGeneration && !busy_;
}

std::string NativeActivityDetailModel::title(std::string_view language) const {
  if (const std::string* text = member(nativeActivityCard(inputs_.detail), "title").string()) return *text;
  if (const std::string* text = member(inputs_.detail, "title").string()) return *text;
  return NativeLocalization::text("活动记录", language);
}

std::string NativeActivityDetailModel::timeRange(std::string_view language) const {
  return clockRange(JSONValue(cardNumber(inputs_.detail, "startAt")), JSONValue(cardNumber(inputs_.detail, "endAt")),
                    language);
}

std::string NativeActivityDetailModel::summary() const {
  if (const std::string* text = member(nativeActivityCard(inputs_.detail), "summary").string()) return *text;
  return inputs_.detail.text("subtitle", "");
}

std::optional<std::string> NativeActivityDetailModel::explanation() const {
  const JSONValue& card = nativeActivityCard(inputs_.detail);
  std::string text = member(card, "metadata").text("detailedSummary", "");
  // Against the card's own summary: a summary that only came from the
  // subtitle does not hide the explanation.
  if (text.empty() || text::canonicallyEqual(text, card.text("summary", ""))) return std::nullopt;
  return text;
}

NativeActivityRelatedMatter NativeActivityDetailModel::relatedMatter(std::string_view language) const {
  const std::string id = inputs_.relatedMatter.text("id", "");
  if (id.empty()) return {};
  if (id == "unclassified") return {NativeActivityRelatedMatter::Kind::unclassified, {}};
  return {NativeActivityRelatedMatter::Kind::matter, nativeMatterName(inputs_.relatedMatter, language)};
}

std::optional<std::string> NativeActivityDetailModel::project(std::string_view language) const {
  if (inputs_.projectName.empty()) return std::nullopt;
  const std::array<std::string_view, 1> arguments{inputs_.projectName};
  return NativeLocalization::text("项目：%@", language, arguments);
}

std::optional<std::string> NativeActivityDetailModel::category(std::string_view language) const {
  const std::string key = nativeActivityCard(inputs_.detail).text("category", "");
  if (key.empty()) return std::nullopt;
  return nativeReviewCategoryLabel(key, language);
}

std::vector<NativeActivityObservationRow> NativeActivityDetailModel::observations(std::string_view language) const {
  const JSONValue::Array& items = inputs_.detail.list("observations");
  std::vector<const JSONValue*> sorted;
  sorted.reserve(items.size());
  for (const JSONValue& item : items) sorted.push_back(&item);
  std::stable_sort(sorted.begin(), sorted.end(), [](const JSONValue* a, const JSONValue* b) {
    return a->number("startAt", 0) < b->number("startAt", 0);
  });
  std::vector<NativeActivityObservationRow> rows;
  rows.reserve(sorted.size());
  for (const JSONValue* item : sorted) {
    rows.push_back({clockRange(member(*item, "startAt"), member(*item, "endAt"), language), item->text("summary", "")});
  }
  return rows;
}

std::vector<NativeActivityArtifactRow> NativeActivityDetailModel::screenshots(std::string_view language) const {
  std::vector<NativeActivityArtifactRow> rows;
  for (const JSONValue& item : inputs_.detail.list("localArtifacts")) {
    rows.push_back({brannockClock(member(item, "capturedAt"), language), member(item, "id")});
  }
  return rows;
}

std::vector<NativeActivityArtifactRow> NativeActivityDetailModel::attachments() const {
  std::vector<NativeActivityArtifactRow> rows;
  for (const JSONValue& item : inputs_.detail.list("artifacts")) {
    if (item.flag("isDeleted", false)) continue;
    rows.push_back({item.text("kind", ""), member(item, "id")});
  }
  return rows;
}

std::optional<std::string> NativeActivityDetailModel::evidenceMessage(std::string_view language) const {
  return nativeActivityEvidenceMessage(inputs_.detail, main_.clock().wallNow(), language);
}

JSONValue NativeActivityDetailModel::facts() const {
  return JSONValue::object({{"facts", member(inputs_.detail, "facts")}, {"batch", member(inputs_.detail, "batch")}});
}

void NativeActivityDetailModel::openRelatedMatter() {
  if (!available() || relatedMatter(NativeLocalization::language()).kind != NativeActivityRelatedMatter::Kind::matter) {
    return;
  }
  store_.workbenchNavigation().openDetail(NativeWorkbenchDetail::makeMatter(inputs_.relatedMatter));
}

void NativeActivityDetailModel::askBrannock() {
  if (!available() || !inputs_.onAskBrannock) return;
  inputs_.onAskBrannock();
}

void NativeActivityDetailModel::openScreenshot(std::size_t index) {
  const JSONValue::Array& items = inputs_.detail.list("localArtifacts");
  if (index >= items.size()) return;
  JSONValue::Object params{{"id", member(items[index], "id")}};
  spawnWhileAlive(main_, liveness_.token(), [this, params] { return perform("activity.artifact.openLocal", params); });
}

void NativeActivityDetailModel::openAttachment(std::size_t index) {
  const std::vector<NativeActivityArtifactRow> rows = attachments();
  if (index >= rows.size()) return;
  JSONValue::Object params{{"id", rows[index].id}};
  spawnWhileAlive(main_, liveness_.token(), [this, params] { return perform("activity.artifact.openRemote", params); });
}

Task<void> NativeActivityDetailModel::perform(std::string command, JSONValue::Object params) {
  if (!available()) co_return;
  auto alive = liveness_.token();
  // The store and the busy report outlive the page: an operation that ends
  // after the page went away still ends the busy state it started.
  NativeDetailStore& store = store_;
  const std::function<void(bool)> report = inputs_.onBusyChange;
  const std::int64_t generation = store.detailReading().dataGeneration;
  busy_ = true;
  if (report) report(true);
  changed();

  auto run = brannockPerform(store.pageCommands(), std::move(command), std::move(params), false);
  std::optional<JSONValue> answer = co_await run;

  if (alive) {
    const NativeDetailReading now = store.detailReading();
    if (answer && now.dataGeneration == generation && now.workspaceVisible) result_ = std::move(*answer);
    busy_ = false;
  }
  if (report) report(false);
  if (alive) changed();
}

void NativeActivityDetailModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    changed();
  });
}

void NativeActivityDetailModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
