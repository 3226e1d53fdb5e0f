#include "backend/domainwire/ActivityDocuments.h"

namespace kw::NativeDomainWire {

namespace {

Fields merged(Fields base, const Fields& more) {
  for (const auto& [name, rule] : more) base.insert_or_assign(name, rule);
  return base;
}

const Rule& cardMetadata() {
  static const Rule rule = Rule::object(
      {}, {{"subcategory", Rule::nullable(Rule::text())},
           {"detailedSummary", Rule::nullable(Rule::text())},
           {"nextStepCandidate", Rule::nullable(Rule::text())},
           {"interruptions",
            Rule::array(Rule::object({{"title", Rule::text()}}, {{"summary", Rule::nullable(Rule::text())},
                                                                 {"startAt", Rule::nullable(Rule::number())},
                                                                 {"endAt", Rule::nullable(Rule::number())}}))}});
  return rule;
}

const Rule& agentSummaryCount() {
  static const Rule rule =
      Rule::object({{"source", choices({"codex", "claude-code", "other"})}, {"count", Rule::number()}});
  return rule;
}

const Rule& focusBlock() {
  static const Rule rule = Rule::object(
      {{"title", Rule::text()}, {"startAt", Rule::number()}, {"endAt", Rule::number()}, {"summary", Rule::text()}},
      {{"category", Rule::nullable(Rule::text())}, {"sourceCardIds", Rule::array(Rule::text())}});
  return rule;
}

const Rule& recapPayload() {
  static const Rule rule = Rule::object({{"highlights", Rule::array(activityRecapItem())},
                                         {"focusBlocks", Rule::array(focusBlock())},
                                         {"categoryMinutes", Rule::record(Rule::nonNegative())},
                                         {"carryovers", Rule::array(activityRecapItem())},
                                         {"openQuestions", Rule::array(activityRecapItem())},
                                         {"sourceCardIds", Rule::array(Rule::text())}},
                                        {{"summary", Rule::nullable(Rule::text())}});
  return rule;
}

const Rule& workline() {
  static const Rule rule = Rule::object({{"id", Rule::text()},
                                         {"name", Rule::text()},
                                         {"aliases", Rule::array(Rule::text())},
                                         {"color", Rule::text()},
                                         {"minutes", Rule::nonNegative()},
                                         {"lastActivityAt", Rule::number()},
                                         {"records", Rule::array(activityRecord())}},
                                        {{"scope", Rule::text()},
                                         {"worklineId", Rule::nullable(Rule::identifier())},
                                         {"lifecycle", choices({"alive", "sunk", "archived", "done"})},
                                         {"inactiveDays", Rule::integer()},
                                         {"yesterdayMinutes", Rule::nonNegative()},
                                         {"yesterdayRecords", Rule::array(activityRecord())}});
  return rule;
}

}  // namespace

const Fields& activitySource() {
  static const Fields fields{
      {"sourceDeviceId", Rule::text()}, {"sourceBatchId", Rule::text()}, {"sourceId", Rule::text()}};
  return fields;
}

const Fields& activityBatchFields() {
  static const Fields fields{{"id", Rule::text()},
                             {"startAt", Rule::number()},
                             {"endAt", Rule::number()},
                             {"logicalDay", Rule::text()},
                             {"status", choices({"open", "pending", "processing", "analyzed", "skipped", "failed"})},
                             {"sourcePolicy", choices({"periodic_screen", "session_window", "manual_reprocess"})},
                             {"reason", Rule::nullable(Rule::text())},
                             {"createdAt", Rule::number()},
                             {"updatedAt", Rule::number()}};
  return fields;
}

const Fields& activityItemFields() {
  static const Fields fields{{"id", Rule::text()},
                             {"kind", choices({"card", "batch"})},
                             {"batch", Rule::object(activityBatchFields(), activitySource())},
                             {"card", Rule::nullable(activityCard())},
                             {"title", Rule::text()},
                             {"subtitle", Rule::text()},
                             {"factCount", Rule::number()},
                             {"artifactCount", Rule::number()},
                             {"observationCount", Rule::number()},
                             {"facts", Rule::array(activityFact())},
                             {"observations", Rule::array(activityObservation())},
                             {"latestAnalysisRun", Rule::nullable(activityAnalysis())},
                             {"sourceLabel", Rule::text()},
                             {"agentSummaryCounts", Rule::array(agentSummaryCount())}};
  return fields;
}

const Rule& activityCard() {
  static const Rule rule = Rule::object({{"id", Rule::text()},
                                         {"startAt", Rule::number()},
                                         {"endAt", Rule::number()},
                                         {"logicalDay", Rule::text()},
                                         {"title", Rule::text()},
                                         {"summary", Rule::text()},
                                         {"category", Rule::text()},
                                         {"context", choices({"work", "personal", "leisure", "mixed", "unknown"})},
                                         {"confidence", Rule::nullable(Rule::number())},
                                         {"observationIds", Rule::array(Rule::text())},
                                         {"metadata", Rule::nullable(cardMetadata())},
                                         {"createdAt", Rule::number()}},
                                        activitySource());
  return rule;
}

const Rule& activityFact() {
  static const Rule rule = Rule::object({{"id", Rule::text()},
                                         {"source", Rule::text()},
                                         {"kind", Rule::text()},
                                         {"occurredAt", Rule::number()},
                                         {"logicalDay", Rule::text()},
                                         {"confidence", Rule::nullable(Rule::number())},
                                         {"summary", Rule::text()},
                                         {"createdAt", Rule::number()}});
  return rule;
}

const Rule& activityObservation() {
  static const Rule rule = Rule::object({{"id", Rule::text()},
                                         {"startAt", Rule::number()},
                                         {"endAt", Rule::number()},
                                         {"logicalDay", Rule::text()},
                                         {"summary", Rule::text()},
                                         {"confidence", Rule::nullable(Rule::number())},
                                         {"sourceFactIds", Rule::array(Rule::text())},
                                         {"labels", Rule::array(Rule::text())},
                                         {"createdAt", Rule::number()}});
  return rule;
}

const Rule& activityAnalysis() {
  static const Rule rule = Rule::object({{"id", Rule::text()},
                                         {"batchId", Rule::text()},
                                         {"status", choices({"processing", "completed", "failed"})},
                                         {"mode", Rule::nullable(Rule::text())},
                                         {"requestedBy", Rule::nullable(Rule::text())},
                                         {"startedAt", Rule::nullable(Rule::number())},
                                         {"finishedAt", Rule::nullable(Rule::number())},
                                         {"durationMs", Rule::nullable(Rule::number())},
                                         {"observationCount", Rule::nullable(Rule::number())},
                                         {"cardCount", Rule::nullable(Rule::number())},
                                         {"reason", Rule::nullable(Rule::text())},
                                         {"createdAt", Rule::number()},
                                         {"updatedAt", Rule::number()}});
  return rule;
}

const Rule& activityItem() {
  static const Rule rule = Rule::object(activityItemFields());
  return rule;
}

const Rule& activityArtifact() {
  static const Rule rule = Rule::object({{"id", Rule::text()},
                                         {"kind", Rule::text()},
                                         {"capturedAt", Rule::number()},
                                         {"logicalDay", Rule::text()},
                                         {"mimeType", Rule::text()},
                                         {"byteSize", Rule::nullable(Rule::number())},
                                         {"width", Rule::nullable(Rule::number())},
                                         {"height", Rule::nullable(Rule::number())},
                                         {"retentionPolicy", choices({"ephemeral", "standard", "pinned"})},
                                         {"isDeleted", Rule::boolean()},
                                         {"createdAt", Rule::number()}});
  return rule;
}

const Rule& activityDetailItem() {
  static const Rule rule = Rule::object(merged(activityItemFields(), {{"artifacts", Rule::array(activityArtifact())}}),
                                        {{"evidenceRetentionDays", Rule::integer()}});
  return rule;
}

const Rule& activityRecapItem() {
  static const Rule rule = Rule::object({{"title", Rule::text()}}, {{"summary", Rule::nullable(Rule::text())},
                                                                    {"sourceCardIds", Rule::array(Rule::text())}});
  return rule;
}

const Rule& activityRecapDocument() {
  static const Rule rule = Rule::object({{"id", Rule::text()},
                                         {"period", choices({"day", "week"})},
                                         {"logicalKey", Rule::text()},
                                         {"startAt", Rule::number()},
                                         {"endAt", Rule::number()},
                                         {"status", choices({"generated", "failed", "skipped"})},
                                         {"payload", Rule::nullable(recapPayload())},
                                         {"sourceCardIds", Rule::array(Rule::text())},
                                         {"model", Rule::nullable(Rule::text())},
                                         {"promptVersion", Rule::text()},
                                         {"reason", Rule::nullable(Rule::text())},
                                         {"failureCount", Rule::number()},
                                         {"createdAt", Rule::number()},
                                         {"updatedAt", Rule::number()}});
  return rule;
}

const Rule& activityRecord() {
  static const Rule rule = Rule::object({{"cardId", Rule::text()},
                                         {"title", Rule::text()},
                                         {"startAt", Rule::number()},
                                         {"endAt", Rule::number()},
                                         {"logicalDay", Rule::text()},
                                         {"minutes", Rule::nonNegative()}},
                                        activitySource());
  return rule;
}

const Rule& activityDistribution() {
  static const Rule rule = Rule::object({{"range", choices({"today", "week"})},
                                         {"from", Rule::number()},
                                         {"to", Rule::number()},
                                         {"totalMinutes", Rule::nonNegative()},
                                         {"lines", Rule::array(workline())}},
                                        {{"yesterdayTotalMinutes", Rule::nonNegative()}});
  return rule;
}

}  // namespace kw::NativeDomainWire
