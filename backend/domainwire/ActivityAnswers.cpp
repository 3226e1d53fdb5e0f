#include "backend/domainwire/ActivityAnswers.h"

#include <string_view>
#include <utility>
#include <vector>

#include "backend/domainwire/ActivityDocuments.h"
#include "support/text/Text.h"

namespace kw::NativeDomainWire {

namespace {

constexpr std::size_t kPageLimit = 100;

void require(bool accepted, const char* code) {
  if (!accepted) throw failure(code);
}

std::size_t elementCount(const JSONValue& value, std::string_view key) { return value.list(key).size(); }

const Fields& jobEnvelope() {
  static const Fields fields{
      {"generation", Rule::identifier()}, {"operationId", Rule::identifier()}, {"status", Rule::text()}};
  return fields;
}

Fields withMember(Fields fields, std::string name, Rule rule) {
  fields.insert_or_assign(std::move(name), std::move(rule));
  return fields;
}

const Rule& recapJobPending() {
  static const Rule rule = Rule::object(jobEnvelope());
  return rule;
}

const Rule& recapJobCompleted() {
  static const Rule rule = Rule::object(withMember(
      jobEnvelope(), "result",
      Rule::object({{"recapId", Rule::identifier()}, {"status", choices({"generated", "skipped", "failed"})}})));
  return rule;
}

const Rule& recapJobFailed() {
  static const Rule rule = Rule::object(withMember(jobEnvelope(), "error", Rule::object({{"code", Rule::text()}})));
  return rule;
}

const Rule& reprocessJob() {
  static const Rule rule = Rule::object(
      {{"generation", Rule::identifier()},
       {"operationId", Rule::identifier()},
       {"queuedBatchIds", Rule::array(Rule::identifier())},
       {"skipped", Rule::array(Rule::object({{"batchId", Rule::identifier()},
                                             {"reason", choices({"open", "processing", "user_excluded", "user_hidden",
                                                                 "already_analyzed", "status_changed"})}}))}});
  return rule;
}

const Rule& activityNowRule() {
  static const Rule rule = Rule::object({{"generation", Rule::text()},
                                         {"summary", Rule::nullable(Rule::text())},
                                         {"observedAt", Rule::nullable(Rule::number())},
                                         {"sinceAt", Rule::nullable(Rule::number())},
                                         {"lastOrganizedAt", Rule::nullable(Rule::number())}});
  return rule;
}

const Rule& catalogRule() {
  static const Rule line = Rule::object({{"id", Rule::text()},
                                         {"name", Rule::text()},
                                         {"aliases", Rule::array(Rule::text())},
                                         {"color", Rule::text()},
                                         {"scope", Rule::text()}});
  static const Rule rule = Rule::object({{"generation", Rule::text()},
                                         {"revision", Rule::integer()},
                                         {"lines", Rule::array(line)},
                                         {"nextCursor", Rule::nullable(Rule::text())}});
  return rule;
}

const Rule& timelineRule() {
  static const Rule rule = Rule::object({{"generation", Rule::text()},
                                         {"generatedAt", Rule::number()},
                                         {"items", Rule::array(activityItem())},
                                         {"nextCursor", Rule::nullable(Rule::text())}},
                                        {{"isPartial", Rule::boolean()}});
  return rule;
}

const Rule& detailRule() {
  static const Rule rule =
      Rule::object({{"generation", Rule::text()}, {"detail", Rule::nullable(activityDetailItem())}});
  return rule;
}

const Rule& worklinesRule() {
  static const Rule rule = Rule::object(
      {{"generation", Rule::text()}, {"revision", Rule::integer()}, {"distribution", activityDistribution()}});
  return rule;
}

const Rule& recapRule() {
  static const Rule rule = Rule::object({{"generation", Rule::text()},
                                         {"generatedAt", Rule::number()},
                                         {"range", choices({"today", "yesterday", "week", "previousWeek", "day"})},
                                         {"period", choices({"day", "week"})},
                                         {"logicalKey", Rule::text()},
                                         {"startAt", Rule::number()},
                                         {"endAt", Rule::number()},
                                         {"recap", Rule::nullable(activityRecapDocument())}});
  return rule;
}

// The result of each correction action, in the order they are tried.
const std::vector<std::pair<std::string_view, Rule>>& correctionResults() {
  static const std::vector<std::pair<std::string_view, Rule>> results{
      {"set-matters-enabled", Rule::object({{"enabled", Rule::boolean()}})},
      {"set-matter-completed", Rule::object({{"matterId", Rule::identifier()},
                                             {"completedAt", Rule::nullable(Rule::integer())},
                                             {"previousCompletedAt", Rule::nullable(Rule::integer())}})},
      {"correct-matters", Rule::object({{"summary", Rule::nonEmpty()},
                                        {"undoToken", Rule::identifier()},
                                        {"state", choices({"applied", "undone"})}})},
      {"undo-activity-correction",
       Rule::object(
           {{"summary", Rule::nonEmpty()}, {"undoToken", Rule::identifier()}, {"state", choices({"undone"})}})},
      {"rename-matter",
       Rule::object({{"matterId", Rule::identifier()}, {"name", Rule::nonEmpty()}, {"previousName", Rule::text()}})},
      {"move-matter-card", Rule::object({{"cardId", Rule::identifier()},
                                         {"matterId", Rule::nullable(Rule::identifier())},
                                         {"previousMatterId", Rule::nullable(Rule::identifier())}})},
      {"merge-matters", Rule::object({{"sourceId", Rule::identifier()},
                                      {"targetId", Rule::identifier()},
                                      {"previousCompletedAt", Rule::nullable(Rule::integer())},
                                      {"completedAt", Rule::integer()},
                                      {"changeIds", Rule::array(Rule::integer())}})},
      {"undo-matter-merge", Rule::object({{"mergeOperationId", Rule::identifier()}})},
      {"rename-workline", Rule::object({{"worklineId", Rule::identifier()}, {"name", Rule::nonEmpty()}})},
      {"move-card", Rule::object({{"cardId", Rule::identifier()}, {"worklineId", Rule::nullable(Rule::identifier())}})},
      {"hide-card",
       Rule::object(
           {{"id", Rule::identifier()}, {"batchId", Rule::nullable(Rule::identifier())}, {"hidden", Rule::boolean()}})},
      {"remove-window", Rule::object({{"id", Rule::identifier()},
                                      {"mode", choices({"delete", "exclude"})},
                                      {"batchId", Rule::nullable(Rule::identifier())},
                                      {"deleted", Rule::boolean()},
                                      {"removedCardIds", Rule::array(Rule::identifier())},
                                      {"removedFactIds", Rule::array(Rule::identifier())},
                                      {"removedArtifactIds", Rule::array(Rule::identifier())},
                                      {"removedObservationCount", Rule::integer()},
                                      {"removedInterestSignalCount", Rule::integer()}})},
  };
  return results;
}

// The whole receipt of each action: the envelope around its result.
const std::vector<std::pair<std::string_view, Rule>>& correctionReceipts() {
  static const std::vector<std::pair<std::string_view, Rule>> receipts = [] {
    std::vector<std::pair<std::string_view, Rule>> made;
    for (const auto& [action, result] : correctionResults()) {
      made.emplace_back(action, Rule::object({{"generation", Rule::identifier()},
                                              {"operationId", Rule::identifier()},
                                              {"revision", Rule::integer()},
                                              {"action", Rule::text()},
                                              {"result", result}}));
    }
    return made;
  }();
  return receipts;
}

}  // namespace

void paidActivityReceipt(const JSONValue& value, bool recap) {
  constexpr const char* code = "invalid_activity_receipt";
  if (!recap) {
    require(reprocessJob().accepts(value), code);
    require(elementCount(value, "queuedBatchIds") <= kPageLimit, code);
    require(elementCount(value, "skipped") <= kPageLimit, code);
    return;
  }
  const JSONValue* status = value.find("status");
  require(status && status->isString(), code);
  const std::string& word = *status->string();
  if (word == "queued" || word == "running") {
    require(recapJobPending().accepts(value), code);
  } else if (word == "completed") {
    require(recapJobCompleted().accepts(value), code);
  } else if (word == "failed" || word == "unknown") {
    require(recapJobFailed().accepts(value), code);
    require(isErrorCode(*value.find("error")->find("code")), code);
  } else {
    throw failure(code);
  }
}

void activityNow(const JSONValue& value) { require(activityNowRule().accepts(value), "invalid_activity_response"); }

void activityCatalog(const JSONValue& value) {
  require(catalogRule().accepts(value), "invalid_activity_response");
  require(elementCount(value, "lines") <= kPageLimit, "invalid_activity_response");
}

void activityTimeline(const JSONValue& value) {
  require(timelineRule().accepts(value), "invalid_activity_response");
  require(elementCount(value, "items") <= kPageLimit, "invalid_activity_response");
}

void activityDetail(const JSONValue& value) { require(detailRule().accepts(value), "invalid_activity_response"); }

void activityWorklines(const JSONValue& value) { require(worklinesRule().accepts(value), "invalid_activity_response"); }

void activityRecap(const JSONValue& value) { require(recapRule().accepts(value), "invalid_activity_response"); }

void activityReceipt(const JSONValue& value) {
  constexpr const char* code = "invalid_activity_receipt";
  const JSONValue* action = value.find("action");
  const std::string* word = action ? action->string() : nullptr;
  if (word && (*word == "correct-matters" || *word == "undo-activity-correction")) {
    const JSONValue* result = value.find("result");
    const JSONValue* summary = result ? result->find("summary") : nullptr;
    const std::string* text = summary ? summary->string() : nullptr;
    require(text && !text->empty() && text::utf16Length(*text) <= 1000, code);
  }
  require(word != nullptr, code);
  // The action picks the result rule; one that names no action fails.
  const Rule* receipt = nullptr;
  for (const auto& [name, rule] : correctionReceipts()) {
    if (*word == name) {
      receipt = &rule;
      break;
    }
  }
  require(receipt != nullptr, code);
  require(receipt->accepts(value), code);
}

}  // namespace kw::NativeDomainWire
