#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/domainwire/ActivityAnswers.h"
#include "backend/domainwire/ActivityDocuments.h"
#include "tests/backend/domainwire/DomainFixture.h"

namespace kw {
namespace {

using namespace NativeDomainWire;
using testing::BreakageSpec;
using testing::domainFixture;
using testing::expectBreakages;
using testing::failureCode;
using testing::json;
using testing::with;
using testing::without;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What the ledger's records may leave out or hold as null, wherever they
// stand: their source, a card's metadata and the analysis run.
const std::vector<std::string> kSourceMembers = {"**/sourceDeviceId", "**/sourceBatchId", "**/sourceId"};
const std::vector<std::string> kItemOptional =
    kSourceMembers + std::vector<std::string>{"**/metadata/subcategory",       "**/metadata/detailedSummary",
                                              "**/metadata/nextStepCandidate", "**/metadata/interruptions",
                                              "**/interruptions/*/summary",    "**/interruptions/*/startAt",
                                              "**/interruptions/*/endAt"};
const std::vector<std::string> kItemNullable = {"**/batch/reason",
                                                "**/card",
                                                "**/card/confidence",
                                                "**/card/metadata",
                                                "**/metadata/subcategory",
                                                "**/metadata/detailedSummary",
                                                "**/metadata/nextStepCandidate",
                                                "**/interruptions/*/summary",
                                                "**/interruptions/*/startAt",
                                                "**/interruptions/*/endAt",
                                                "**/facts/*/confidence",
                                                "**/observations/*/confidence",
                                                "**/latestAnalysisRun",
                                                "**/latestAnalysisRun/mode",
                                                "**/latestAnalysisRun/requestedBy",
                                                "**/latestAnalysisRun/startedAt",
                                                "**/latestAnalysisRun/finishedAt",
                                                "**/latestAnalysisRun/durationMs",
                                                "**/latestAnalysisRun/observationCount",
                                                "**/latestAnalysisRun/cardCount",
                                                "**/latestAnalysisRun/reason"};
const std::vector<std::string> kDistributionOptional =
    kSourceMembers + std::vector<std::string>{"distribution/yesterdayTotalMinutes",
                                              "**/lines/*/scope",
                                              "**/lines/*/worklineId",
                                              "**/lines/*/lifecycle",
                                              "**/lines/*/inactiveDays",
                                              "**/lines/*/yesterdayMinutes",
                                              "**/lines/*/yesterdayRecords"};

void expectResponseBreakages(const std::string& fixture, void (*validator)(const JSONValue&),
                             std::vector<std::string> optional, std::vector<std::string> nullable) {
  expectBreakages({.fixture = fixture,
                   .validate = validator,
                   .code = "invalid_activity_response",
                   .optional = std::move(optional),
                   .nullable = std::move(nullable)});
  EXPECT_EQ(failureCode([&] { validator(domainFixture(fixture.substr(0, fixture.find('.')) + ".minimal")); }), "");
}

TEST(ActivityAnswers, QueryAnswerBreakages) {
  expectResponseBreakages("activityNow.full", activityNow, {}, {"summary", "observedAt", "sinceAt", "lastOrganizedAt"});
  expectResponseBreakages("activityCatalog.full", activityCatalog, {}, {"nextCursor"});
  expectResponseBreakages("activityTimeline.full", activityTimeline,
                          kItemOptional + std::vector<std::string>{"isPartial"},
                          kItemNullable + std::vector<std::string>{"nextCursor"});
  expectResponseBreakages("activityDetail.full", activityDetail,
                          kItemOptional + std::vector<std::string>{"detail/evidenceRetentionDays"},
                          kItemNullable + std::vector<std::string>{"detail", "**/artifacts/*/byteSize",
                                                                   "**/artifacts/*/width", "**/artifacts/*/height"});
  expectResponseBreakages("activityWorklines.full", activityWorklines, kDistributionOptional,
                          {"**/lines/*/worklineId"});
  const std::vector<std::string> recapItems = {"recap/payload/highlights/*", "recap/payload/carryovers/*",
                                               "recap/payload/openQuestions/*"};
  std::vector<std::string> recapOptional = {"recap/payload/summary", "recap/payload/categoryMinutes/*",
                                            "recap/payload/focusBlocks/*/category",
                                            "recap/payload/focusBlocks/*/sourceCardIds"};
  std::vector<std::string> recapNullable = {
      "recap",        "recap/payload",         "recap/model",
      "recap/reason", "recap/payload/summary", "recap/payload/focusBlocks/*/category"};
  for (const std::string& line : recapItems) {
    recapOptional.push_back(line + "/summary");
    recapOptional.push_back(line + "/sourceCardIds");
    recapNullable.push_back(line + "/summary");
  }
  expectResponseBreakages("activityRecap.full", activityRecap, recapOptional, recapNullable);
}

TEST(ActivityAnswers, CorrectionReceiptBreakages) {
  // The nullable members of each action's result.
  const std::map<std::string, std::vector<std::string>> nullable = {
      {"set-matter-completed", {"result/completedAt", "result/previousCompletedAt"}},
      {"move-matter-card", {"result/matterId", "result/previousMatterId"}},
      {"merge-matters", {"result/previousCompletedAt"}},
      {"move-card", {"result/worklineId"}},
      {"hide-card", {"result/batchId"}},
      {"remove-window", {"result/batchId"}},
  };
  for (const char* action : {"set-matters-enabled", "set-matter-completed", "correct-matters",
                             "undo-activity-correction", "rename-matter", "move-matter-card", "merge-matters",
                             "undo-matter-merge", "rename-workline", "move-card", "hide-card", "remove-window"}) {
    auto found = nullable.find(action);
    expectBreakages({.fixture = std::string("correction.") + action,
                     .validate = activityReceipt,
                     .code = "invalid_activity_receipt",
                     .nullable = found == nullable.end() ? std::vector<std::string>{} : found->second});
  }
}

TEST(ActivityAnswers, JobReceiptBreakages) {
  auto recapForm = [](const JSONValue& v) { paidActivityReceipt(v, true); };
  auto reprocessForm = [](const JSONValue& v) { paidActivityReceipt(v, false); };
  for (const char* fixture : {"recapJob.queued", "recapJob.completed", "recapJob.failed"}) {
    expectBreakages({.fixture = fixture, .validate = recapForm, .code = "invalid_activity_receipt"});
  }
  expectBreakages({.fixture = "reprocessJob.full", .validate = reprocessForm, .code = "invalid_activity_receipt"});
  EXPECT_EQ(failureCode([&] { reprocessForm(domainFixture("reprocessJob.minimal")); }), "");
  // Each form refuses the other.
  EXPECT_EQ(failureCode([&] { recapForm(domainFixture("reprocessJob.full")); }), "invalid_activity_receipt");
  EXPECT_EQ(failureCode([&] { reprocessForm(domainFixture("recapJob.queued")); }), "invalid_activity_receipt");
}

std::string identifiers(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? ",\"b" : "\"b") + std::to_string(i) + "\"";
  return out + "]";
}

TEST(ActivityAnswers, JobReceiptEdges) {
  const JSONValue queued = domainFixture("recapJob.queued");
  const JSONValue failed = domainFixture("recapJob.failed");
  const JSONValue reprocess = domainFixture("reprocessJob.full");
  struct Edge {
    const char* name;
    JSONValue value;
    bool recap;
    bool accepted;
  };
  const std::vector<Edge> edges = {
      {"running", with(queued, "status", "running"), true, true},
      {"queued with a result", with(queued, "result", json(R"({"recapId":"r","status":"generated"})")), true, false},
      {"status outside the five", with(queued, "status", "paused"), true, false},
      {"unknown with an error", with(failed, "status", "unknown"), true, true},
      {"failed without its error", without(failed, "error"), true, false},
      {"error code of 128 bytes", with(failed, "error/code", std::string(128, 'a')), true, true},
      {"error code of 129 bytes", with(failed, "error/code", std::string(129, 'a')), true, false},
      {"error code with a capital", with(failed, "error/code", "Model_timeout"), true, false},
      {"error code with a leading digit", with(failed, "error/code", "1model"), true, false},
      {"error code with a hyphen", with(failed, "error/code", "model-timeout"), true, false},
      {"empty error code", with(failed, "error/code", ""), true, false},
      {"error code of digits after a letter", with(failed, "error/code", "e_42"), true, true},
      {"100 queued batches", with(reprocess, "queuedBatchIds", json(identifiers(100))), false, true},
      {"101 queued batches", with(reprocess, "queuedBatchIds", json(identifiers(101))), false, false},
      {"skipped reason unknown", with(reprocess, "skipped/0/reason", "unknown"), false, false},
      {"skipped reason status_changed", with(reprocess, "skipped/0/reason", "status_changed"), false, true},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(failureCode([&] { paidActivityReceipt(e.value, e.recap); }), e.accepted ? "" : "invalid_activity_receipt")
        << e.name;
  }
  std::string skipped = "[";
  for (int i = 0; i < 101; ++i) skipped += std::string(i ? "," : "") + R"({"batchId":"b","reason":"open"})";
  EXPECT_EQ(failureCode([&] { paidActivityReceipt(with(reprocess, "skipped", json(skipped + "]")), false); }),
            "invalid_activity_receipt");
}

TEST(ActivityAnswers, CorrectionReceiptEdges) {
  const JSONValue completed = domainFixture("correction.set-matter-completed");
  const JSONValue corrected = domainFixture("correction.correct-matters");
  const JSONValue undone = domainFixture("correction.undo-activity-correction");
  std::string emoji1000;
  for (int i = 0; i < 500; ++i) emoji1000 += "\U0001F600";
  struct Edge {
    const char* name;
    JSONValue value;
    bool accepted;
  };
  const std::vector<Edge> edges = {
      {"completedAt null", with(completed, "result/completedAt", JSONValue()), true},
      {"completedAt missing", without(completed, "result/completedAt"), false},
      {"summary of 1000 units", with(corrected, "result/summary", std::string(1000, 's')), true},
      {"summary of 1001 units", with(corrected, "result/summary", std::string(1001, 's')), false},
      {"summary of 500 emoji", with(corrected, "result/summary", emoji1000), true},
      {"summary of 501 emoji", with(corrected, "result/summary", emoji1000 + "\U0001F600"), false},
      {"empty summary", with(corrected, "result/summary", ""), false},
      {"undo in state applied", with(undone, "result/state", "applied"), false},
      {"correction in state undone", with(corrected, "result/state", "undone"), true},
      {"an action outside the table", with(corrected, "action", "rename-card"), false},
      {"the result of another action", with(corrected, "action", "undo-matter-merge"), false},
      {"revision 2^53", with(corrected, "revision", 9007199254740992.0), false},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(failureCode([&] { activityReceipt(e.value); }), e.accepted ? "" : "invalid_activity_receipt") << e.name;
  }
}

TEST(ActivityDocuments, LedgerRecordEdges) {
  const JSONValue timeline = domainFixture("activityTimeline.full");
  const JSONValue detail = domainFixture("activityDetail.full");
  const JSONValue worklines = domainFixture("activityWorklines.full");
  const JSONValue recap = domainFixture("activityRecap.full");
  struct Edge {
    const char* name;
    void (*validator)(const JSONValue&);
    JSONValue value;
    bool accepted;
  };
  const std::vector<Edge> edges = {
      {"batch with a stray source member", activityTimeline, with(timeline, "items/0/batch/sourceDevice", "dev_a"),
       false},
      {"batch without its source", activityTimeline,
       without(without(without(timeline, "items/0/batch/sourceDeviceId"), "items/0/batch/sourceBatchId"),
               "items/0/batch/sourceId"),
       true},
      {"card metadata empty", activityTimeline, with(timeline, "items/0/card/metadata", json("{}")), true},
      {"interruption without a title", activityTimeline,
       without(timeline, "items/0/card/metadata/interruptions/0/title"), false},
      {"batch item without a card member", activityTimeline, without(timeline, "items/1/card"), false},
      {"fractional and negative counts", activityTimeline,
       with(with(timeline, "items/0/factCount", 2.5), "items/0/artifactCount", -1), true},
      {"timeline item with artifacts", activityTimeline, with(timeline, "items/0/artifacts", json("[]")), false},
      {"evidence kept 7.5 days", activityDetail, with(detail, "detail/evidenceRetentionDays", 7.5), false},
      {"evidence kept -1 days", activityDetail, with(detail, "detail/evidenceRetentionDays", -1), false},
      {"detail item without artifacts", activityDetail, without(detail, "detail/artifacts"), false},
      {"workline id of 128 characters", activityWorklines,
       with(worklines, "distribution/lines/0/worklineId", std::string(128, 'w')), true},
      {"workline id with a dot", activityWorklines, with(worklines, "distribution/lines/0/worklineId", "wl.1"), false},
      {"distribution of yesterday", activityWorklines, with(worklines, "distribution/range", "yesterday"), false},
      {"negative minutes", activityWorklines, with(worklines, "distribution/lines/0/records/0/minutes", -1), false},
      {"category minutes empty", activityRecap, with(recap, "recap/payload/categoryMinutes", json("{}")), true},
      {"category minutes of any name", activityRecap,
       with(recap, "recap/payload/categoryMinutes", json(R"({"睡眠":0,"":1.5})")), true},
      {"negative category minutes", activityRecap, with(recap, "recap/payload/categoryMinutes/dev", -1), false},
      {"category minutes as text", activityRecap, with(recap, "recap/payload/categoryMinutes/dev", "95"), false},
      {"recap without payload", activityRecap, with(recap, "recap/payload", JSONValue()), true},
      {"recap still running", activityRecap, with(recap, "recap/status", "running"), false},
      {"recap range yesterday", activityRecap, with(recap, "range", "yesterday"), true},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(failureCode([&] { e.validator(e.value); }), e.accepted ? "" : "invalid_activity_response") << e.name;
  }
}

JSONValue copies(const JSONValue& item, std::size_t count) { return JSONValue(JSONValue::Array(count, item)); }

// The pages hold at most 100 entries, although the rule alone would take
// up to 10000.
TEST(ActivityAnswers, PagesHoldAtMostAHundred) {
  const JSONValue timeline = domainFixture("activityTimeline.full");
  const JSONValue catalog = domainFixture("activityCatalog.full");
  for (std::size_t count : {100u, 101u}) {
    const char* expected = count == 100 ? "" : "invalid_activity_response";
    EXPECT_EQ(failureCode([&] { activityTimeline(with(timeline, "items", copies(timeline.list("items")[0], count))); }),
              expected);
    EXPECT_EQ(failureCode([&] { activityCatalog(with(catalog, "lines", copies(catalog.list("lines")[0], count))); }),
              expected);
  }
}

}  // namespace
}  // namespace kw
