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
using testing::BreakageTable;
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

JSONValue identifiers(std::size_t count) {
  JSONValue::Array ids;
  for (std::size_t i = 0; i < count; ++i) ids.emplace_back("b" + std::to_string(i));
  return JSONValue(std::move(ids));
}

JSONValue copies(const JSONValue& item, std::size_t count) { return JSONValue(JSONValue::Array(count, item)); }

TEST(ActivityAnswers, JobReceiptEdges) {
  const JSONValue queued = domainFixture("recapJob.queued");
  const JSONValue failed = domainFixture("recapJob.failed");
  constexpr const char* refused = "invalid_activity_receipt";
  testing::expectEdges(
      [](const JSONValue& v) { paidActivityReceipt(v, true); },
      {
          {"running", with(queued, "status", "running"), ""},
          {"queued with a result", with(queued, "result", json(R"({"recapId":"r","status":"generated"})")), refused},
          {"status outside the five", with(queued, "status", "paused"), refused},
          {"unknown with an error", with(failed, "status", "unknown"), ""},
          {"failed without its error", without(failed, "error"), refused},
          {"error code of 128 bytes", with(failed, "error/code", std::string(128, 'a')), ""},
          {"error code of 129 bytes", with(failed, "error/code", std::string(129, 'a')), refused},
          {"error code with a capital", with(failed, "error/code", "Model_timeout"), refused},
          {"error code with a leading digit", with(failed, "error/code", "1model"), refused},
          {"error code with a hyphen", with(failed, "error/code", "model-timeout"), refused},
          {"empty error code", with(failed, "error/code", ""), refused},
          {"error code of digits after a letter", with(failed, "error/code", "e_42"), ""},
      });
  const JSONValue reprocess = domainFixture("reprocessJob.full");
  const JSONValue skipped = reprocess.list("skipped")[0];
  testing::expectEdges([](const JSONValue& v) { paidActivityReceipt(v, false); },
                       {
                           {"100 queued batches", with(reprocess, "queuedBatchIds", identifiers(100)), ""},
                           {"101 queued batches", with(reprocess, "queuedBatchIds", identifiers(101)), refused},
                           {"100 skipped batches", with(reprocess, "skipped", copies(skipped, 100)), ""},
                           {"101 skipped batches", with(reprocess, "skipped", copies(skipped, 101)), refused},
                           {"skipped reason unknown", with(reprocess, "skipped/0/reason", "unknown"), refused},
                           {"skipped reason status_changed", with(reprocess, "skipped/0/reason", "status_changed"), ""},
                       });
}

TEST(ActivityAnswers, CorrectionReceiptEdges) {
  const JSONValue completed = domainFixture("correction.set-matter-completed");
  const JSONValue corrected = domainFixture("correction.correct-matters");
  const JSONValue undone = domainFixture("correction.undo-activity-correction");
  std::string emoji500;
  for (int i = 0; i < 500; ++i) emoji500 += "\U0001F600";
  constexpr const char* refused = "invalid_activity_receipt";
  testing::expectEdges(
      activityReceipt,
      {
          {"completedAt null", with(completed, "result/completedAt", JSONValue()), ""},
          {"completedAt missing", without(completed, "result/completedAt"), refused},
          {"summary of 1000 units", with(corrected, "result/summary", std::string(1000, 's')), ""},
          {"summary of 1001 units", with(corrected, "result/summary", std::string(1001, 's')), refused},
          {"summary of 500 emoji", with(corrected, "result/summary", emoji500), ""},
          {"summary of 501 emoji", with(corrected, "result/summary", emoji500 + "\U0001F600"), refused},
          {"empty summary", with(corrected, "result/summary", ""), refused},
          {"undo in state applied", with(undone, "result/state", "applied"), refused},
          {"correction in state undone", with(corrected, "result/state", "undone"), ""},
          {"an action outside the table", with(corrected, "action", "rename-card"), refused},
          {"the result of another action", with(corrected, "action", "undo-matter-merge"), refused},
          {"revision 2^53", with(corrected, "revision", 9007199254740992.0), refused},
      });
}

TEST(ActivityDocuments, LedgerRecordEdges) {
  constexpr const char* refused = "invalid_activity_response";
  const JSONValue timeline = domainFixture("activityTimeline.full");
  testing::expectEdges(
      activityTimeline,
      {
          {"batch with a stray source member", with(timeline, "items/0/batch/sourceDevice", "dev_a"), refused},
          {"batch without its source",
           without(without(without(timeline, "items/0/batch/sourceDeviceId"), "items/0/batch/sourceBatchId"),
                   "items/0/batch/sourceId"),
           ""},
          {"card metadata empty", with(timeline, "items/0/card/metadata", json("{}")), ""},
          {"interruption without a title", without(timeline, "items/0/card/metadata/interruptions/0/title"), refused},
          {"batch item without a card member", without(timeline, "items/1/card"), refused},
          {"fractional and negative counts",
           with(with(timeline, "items/0/factCount", 2.5), "items/0/artifactCount", -1), ""},
          {"timeline item with artifacts", with(timeline, "items/0/artifacts", json("[]")), refused},
      });
  const JSONValue detail = domainFixture("activityDetail.full");
  testing::expectEdges(activityDetail,
                       {
                           {"evidence kept 7 days", with(detail, "detail/evidenceRetentionDays", 7), ""},
                           {"evidence kept 7.5 days", with(detail, "detail/evidenceRetentionDays", 7.5), refused},
                           {"evidence kept -1 days", with(detail, "detail/evidenceRetentionDays", -1), refused},
                           {"detail item without artifacts", without(detail, "detail/artifacts"), refused},
                       });
  const JSONValue worklines = domainFixture("activityWorklines.full");
  testing::expectEdges(
      activityWorklines,
      {
          {"workline id of 128 characters", with(worklines, "distribution/lines/0/worklineId", std::string(128, 'w')),
           ""},
          {"workline id with a dot", with(worklines, "distribution/lines/0/worklineId", "wl.1"), refused},
          {"distribution of yesterday", with(worklines, "distribution/range", "yesterday"), refused},
          {"negative minutes", with(worklines, "distribution/lines/0/records/0/minutes", -1), refused},
      });
  const JSONValue recap = domainFixture("activityRecap.full");
  testing::expectEdges(
      activityRecap, {
                         {"category minutes empty", with(recap, "recap/payload/categoryMinutes", json("{}")), ""},
                         {"category minutes of any name",
                          with(recap, "recap/payload/categoryMinutes", json(R"({"睡眠":0,"":1.5})")), ""},
                         {"negative category minutes", with(recap, "recap/payload/categoryMinutes/dev", -1), refused},
                         {"category minutes as text", with(recap, "recap/payload/categoryMinutes/dev", "95"), refused},
                         {"recap without payload", with(recap, "recap/payload", JSONValue()), ""},
                         {"recap still running", with(recap, "recap/status", "running"), refused},
                         {"recap range yesterday", with(recap, "range", "yesterday"), ""},
                     });
}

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
