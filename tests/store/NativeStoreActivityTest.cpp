#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/home/NativeCorrectionReceiptModel.h"
#include "backend/session/ActivityOperationReceipt.h"
#include "features/corrections/NativeJournaledActivityCorrectionUndo.h"
#include "support/async/Sleep.h"
#include "support/base/UUID.h"
#include "support/localization/Localization.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;

constexpr const char* kRecapJobs = "v1/activity/recap/jobs";
constexpr const char* kRecapReceipt = "v1/activity/recap/jobs/receipt";

class StoreActivity : public StoreTest {
 protected:
  // A store bound to a session whose activity jobs are journaled.
  std::unique_ptr<NativeStore> boundStore() {
    auto store = makeStore();
    store->backendSession = journaledSession();
    store->isConnected.set(true);
    return store;
  }

  std::vector<fake::FakeRequest> sent(const std::string& route, const std::string& method = "") const {
    std::vector<fake::FakeRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.route == route && (method.empty() || request.method == method)) found.push_back(request);
    }
    return found;
  }

  std::vector<PendingActivityOperation> journal(NativeStore& store) {
    return runToEnd(executor, store.backendSession->pendingActivityOperations());
  }

  std::string generation() const { return backend.account().generation; }
};

// --- Jobs ---

TEST_F(StoreActivity, AJobWhoseOutcomeIsUnknownIsNeverPostedTwice) {
  struct Case {
    const char* name;
    bool receiptReadable;
    std::string second;  // the second call's outcome, "<receipt>" for the stored receipt
  } cases[] = {
      {"the refresh finds its receipt", true, "<receipt>"},
      {"the backend cannot say", false, "native:activity_operation_outcome_unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    auto store = boundStore();
    // The job reaches the backend; its answer is lost on the way back.
    backend.dropAnswerOfRequest(1);
    EXPECT_TRUE(invoke(*store, "recap.generate", R"({"day": "2024-05-01"})").starts_with("backend:"));
    ASSERT_EQ(journal(*store).size(), 1u);
    const std::string id = journal(*store).front().operationId;
    EXPECT_TRUE(isUUIDText(id));
    EXPECT_EQ(store->activityOperations->size(), 1u);
    EXPECT_TRUE(store->uncertainActivityOperations->contains(id));
    EXPECT_FALSE(store->submittingActivity);

    if (!c.receiptReadable) backend.script(kRecapReceipt, FakeAnswer::error(500, "server_error"));
    const std::string second = invoke(*store, "recap.generate", R"({"day": "2024-05-01"})");
    EXPECT_EQ(sent(kRecapJobs, "POST").size(), 1u);
    EXPECT_EQ(sent(kRecapReceipt).size(), 1u);
    if (c.receiptReadable) {
      EXPECT_EQ(parseJSON(second).text("status", ""), "running") << second;
      EXPECT_EQ(parseJSON(second).text("operationId", ""), id);
      EXPECT_EQ(store->activityReceipts->at(id), parseJSON(second));
      EXPECT_FALSE(store->uncertainActivityOperations->contains(id));
    } else {
      EXPECT_EQ(second, c.second);
      EXPECT_TRUE(store->uncertainActivityOperations->contains(id));
    }
    // Another day is another job.
    EXPECT_TRUE(invoke(*store, "recap.generate", R"({"day": "2024-05-02"})").starts_with("{"));
    EXPECT_EQ(sent(kRecapJobs, "POST").size(), 2u);
  }
}

TEST_F(StoreActivity, AJobTheBackendRefusedIsForgottenAndMaySendAgain) {
  auto store = boundStore();
  backend.script(kRecapJobs, FakeAnswer::error(409, "operation_conflict"));
  EXPECT_EQ(invoke(*store, "recap.generate", R"({"day": "2024-05-01"})"), "backend:operation_conflict");
  EXPECT_TRUE(journal(*store).empty());
  EXPECT_TRUE(store->activityOperations->empty());
  EXPECT_TRUE(store->uncertainActivityOperations->empty());

  const JSONValue receipt = parseJSON(invoke(*store, "recap.generate", R"({"day": "2024-05-01"})"));
  EXPECT_EQ(receipt.text("status", ""), "queued");
  EXPECT_EQ(sent(kRecapJobs, "POST").size(), 2u);
  // Still queued: it stays journaled until a receipt settles it.
  EXPECT_EQ(store->activityOperations->size(), 1u);
}

TEST_F(StoreActivity, OneSubmissionAtATimeAndNoneOutlivesItsSource) {
  auto store = boundStore();
  backend.withActivity([](fake::FakeActivityPlane& plane) { plane.holdWriteAnswers = true; });
  auto first = spawn(executor, store->invoke("recap.generate", parseJSON(R"({"day": "2024-05-01"})").dictionary()));
  ASSERT_TRUE(awaitRequests(1));
  EXPECT_TRUE(store->submittingActivity);
  EXPECT_EQ(invoke(*store, "activity.reprocess", R"({"batchId": "batch_1"})"), "native:activity_submission_busy");
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone(); }));
  EXPECT_EQ(first.get().text("status", ""), "queued");
  EXPECT_FALSE(store->submittingActivity);
  EXPECT_EQ(store->activityOperations->size(), 1u);

  // The data source changes while the next job is on its way: the job's
  // answer changes nothing the change left.
  backend.clearRequests();
  auto second = spawn(executor, store->invoke("activity.reprocess", parseJSON(R"({"batchId": "b_2"})").dictionary()));
  ASSERT_TRUE(awaitRequests(1));
  store->setDataGeneration(*store->dataGeneration() + 1);
  store->activityOperations.set({});
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return second.isDone(); }));
  EXPECT_THROW(second.get(), CancellationError);
  EXPECT_TRUE(store->activityOperations->empty());
  EXPECT_TRUE(store->activityAdmissionNotice->empty());
  EXPECT_TRUE(store->uncertainActivityOperations->empty());
  EXPECT_FALSE(store->submittingActivity);
}

TEST_F(StoreActivity, EachReceiptStatusPublishesWhatItMeans) {
  auto store = boundStore();
  const BackendBinding binding = store->backendSession->binding();
  const PendingActivityOperation recap{binding, "OP-R", {PaidActivityRequest::Recap{std::nullopt, "2024-05-01"}}};
  const PendingActivityOperation reprocess{binding, "OP-P", {PaidActivityRequest::RetryBatch{"b_1"}}};
  const auto receipt = [&](const PendingActivityOperation& operation, std::string json) {
    JSONValue value = parseJSON(json);
    value.mutableObject()->emplace("operationId", operation.operationId);
    value.mutableObject()->emplace("generation", generation());
    return ActivityOperationReceipt::make(operation, std::move(value));
  };

  store->publishActivityReceipt(receipt(recap, R"({"status": "unknown", "error": {"code": "job_lost"}})"));
  EXPECT_EQ(store->uncertainActivityOperations->at("OP-R"), "job_lost");
  store->publishActivityReceipt(receipt(recap, R"({"status": "running"})"));
  EXPECT_FALSE(store->uncertainActivityOperations->contains("OP-R"));
  EXPECT_EQ(*store->activityDataRevision, 0);
  store->publishActivityReceipt(
      receipt(recap, R"({"status": "completed", "result": {"recapId": "r_1", "status": "generated"}})"));
  EXPECT_EQ(*store->activityDataRevision, 1);
  EXPECT_EQ(store->activityReceipts->at("OP-R").text("status", ""), "completed");
  EXPECT_FALSE(store->error()->has_value());
  store->publishActivityReceipt(receipt(recap, R"({"status": "failed", "error": {"code": "recap_failed"}})"));
  EXPECT_EQ(*store->error(), "recap_failed");
  EXPECT_EQ(*store->activityDataRevision, 1);

  NativeLocalization::setLanguage("en-US");
  store->uncertainActivityOperations.set({{"OP-P", "lost"}});
  store->publishActivityReceipt(receipt(reprocess, R"({"queuedBatchIds": ["b_1", "b_2", "b_3"],
      "skipped": [{"batchId": "b_4", "reason": "open"}]})"));
  EXPECT_EQ(*store->activityAdmissionNotice, "Queued 3 sections and skipped 1. Analysis has not completed.");
  EXPECT_TRUE(store->uncertainActivityOperations->empty());
  NativeLocalization::setLanguage("zh-CN");
  store->publishActivityReceipt(receipt(reprocess, R"({"queuedBatchIds": [], "skipped": []})"));
  EXPECT_EQ(*store->activityAdmissionNotice, "已排队 0 段，跳过 0 段；分析尚未完成。");
}

TEST_F(StoreActivity, ARefreshSettlesWhatItCanAndShowsAJournalItCannotRead) {
  auto store = boundStore();
  // Two jobs journaled: a recap the backend has queued, and a retry whose
  // receipt the backend cannot give.
  backend.dropAnswerOfRequest(1);
  invoke(*store, "recap.generate", R"({"day": "2024-05-01"})");
  backend.dropAnswerOfRequest(1);
  invoke(*store, "activity.reprocess", R"({"batchId": "b_9"})");
  ASSERT_EQ(journal(*store).size(), 2u);
  backend.script("v1/activity/reprocess/receipt", FakeAnswer::error(503, "unavailable"));
  run(store->refreshActivityOperations());
  // The recap runs on; the retry's receipt query failed and it stays uncertain.
  EXPECT_EQ(store->activityOperations->size(), 2u);
  EXPECT_EQ(store->uncertainActivityOperations->size(), 1u);
  run(store->refreshActivityOperations());
  run(store->refreshActivityOperations());
  // The recap completed and the retry was accepted: both left the journal.
  EXPECT_TRUE(store->activityOperations->empty());
  EXPECT_TRUE(store->uncertainActivityOperations->empty());
  EXPECT_EQ(*store->activityDataRevision, 1);
  EXPECT_FALSE(store->error()->has_value());

  // Without a journal nothing can be read; the failure is shown.
  store->backendSession = session({});
  run(store->refreshActivityOperations());
  EXPECT_EQ(failures(), std::vector<std::string>{"activity_journal_required/refresh_activity_operations"});
}

// --- Commands ---

TEST_F(StoreActivity, CommandsAskTheBackendWhatTheirParametersSay) {
  struct Case {
    const char* name;
    const char* params;
    const char* route;
    std::vector<std::pair<std::string, std::optional<std::string>>> query;  // none: the item is absent
  } cases[] = {
      {"recap.get", R"({"day": "week"})", "v1/activity/recap", {{"range", "week"}, {"logicalDay", std::nullopt}}},
      {"recap.get",
       R"({"day": "2024-04-30"})",
       "v1/activity/recap",
       {{"range", std::nullopt}, {"logicalDay", "2024-04-30"}}},
      {"recap.get", "{}", "v1/activity/recap", {{"range", std::nullopt}, {"logicalDay", std::nullopt}}},
      {"activity.now", "{}", "v1/activity/now", {}},
      {"activity.review",
       R"({"day": "2024-05-01"})",
       "v1/activity/review",
       {{"period", "week"}, {"day", "2024-05-01"}}},
      {"activity.chronicle.timeline",
       R"({"from": 0, "to": 253402300799999})",
       "v1/activity/timeline",
       {{"from", "0"}, {"to", "253402300799999"}, {"limit", "40"}}},
      {"matters.distribution", R"({"range": 7})", "v1/activity/matters", {{"range", "today"}}},
      {"matters.days", "{}", "v1/activity/matters/days", {{"limit", "7"}}},
      {"worklines.list",
       R"({"cursor": "c_1"})",
       "v1/activity/worklines/catalog",
       {{"limit", "100"}, {"cursor", "c_1"}}},
  };
  auto store = makeStore();
  connect(*store);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.params);
    backend.clearRequests();
    const std::string outcome = invoke(*store, c.name, c.params);
    EXPECT_TRUE(outcome.starts_with("{")) << outcome;
    const auto requests = sent(c.route, "GET");
    ASSERT_EQ(requests.size(), 1u);
    for (const auto& [item, value] : c.query) EXPECT_EQ(requests[0].queryItem(item), value) << item;
  }
}

TEST_F(StoreActivity, BadParametersFailBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    const char* params;
    const char* code;
  } cases[] = {
      {"recap.generate", "{}", "invalid_activity_request"},
      {"activity.day.reprocess", R"({"day": 1})", "invalid_activity_request"},
      {"recap.get", R"({"day": 3})", "invalid_activity_query"},
      {"activity.now", R"({"within": 5})", "invalid_activity_query"},
      {"activity.chronicle.timeline", R"({"page": 1})", "invalid_activity_query"},
      {"activity.chronicle.timeline", R"({"sourceDeviceId": null, "limit": 0})", "invalid_activity_query"},
      {"activity.chronicle.timeline", R"({"from": -1})", "invalid_activity_query"},
      {"activity.chronicle.timeline", R"({"limit": 101})", "invalid_page_limit"},
      {"worklines.list", R"({"cursor": 1})", "invalid_activity_query"},
      {"worklines.list", R"({"limit": 2.5})", "invalid_page_limit"},
      {"worklines.distribution", R"({"range": 1})", "invalid_activity_query"},
      {"worklines.distribution", R"({"sourceDeviceId": false})", "invalid_activity_query"},
      {"matters.enable", R"({"enabled": "true"})", "invalid_activity_edit"},
      {"matters.move", R"({"cardId": "card_1"})", "invalid_activity_edit"},
      {"worklines.move", R"({"cardId": "card_1", "worklineId": 4})", "invalid_activity_edit"},
      {"activity.card.hide", R"({"id": "card_1", "hidden": false})", "invalid_activity_edit"},
      {"activity.day.range", R"({"offset": 36501})", "invalid_activity_day_offset"},
      {"activity.day.range", R"({"offset": -36501})", "invalid_activity_day_offset"},
      {"activity.day.range", R"({"offset": 0.5})", "invalid_activity_day_offset"},
      {"activity.day.range", R"({"offset": 1e300})", "invalid_activity_day_offset"},
  };
  auto store = boundStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.params);
    EXPECT_EQ(invoke(*store, c.name, c.params), std::string("native:") + c.code);
  }
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_TRUE(journal(*store).empty());
}

TEST_F(StoreActivity, ADayRangeCountsDaysFromTheBackendsToday) {
  struct Case {
    const char* today;
    int offset;
    std::optional<std::string> asked;  // none: only today's read
    std::string outcome;               // the logical key answered
  } cases[] = {
      {"2023-03-01", 0, std::nullopt, "2023-03-01"},     {"2023-03-01", -1, "2023-02-28", "2023-02-28"},
      {"2024-03-01", -1, "2024-02-29", "2024-02-29"},    {"2024-12-31", 1, "2025-01-01", "2025-01-01"},
      {"2024-05-01", 36500, "2124-04-07", "2124-04-07"},
  };
  auto store = makeStore();
  connect(*store);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " " + std::to_string(c.offset));
    backend.clearRequests();
    JSONValue today;
    backend.withDomain([&](fake::FakeDomainPlane& plane) { today = plane.documents.at("v1/activity/recap"); });
    today.mutableObject()->insert_or_assign("logicalKey", c.today);
    backend.script("v1/activity/recap", FakeAnswer::domain(today));
    const std::string outcome = invoke(*store, "activity.day.range", "{\"offset\": " + std::to_string(c.offset) + "}");
    const auto reads = sent("v1/activity/recap");
    ASSERT_EQ(reads.size(), c.asked ? 2u : 1u);
    EXPECT_EQ(reads[0].queryItem("range"), "today");
    if (c.asked) {
      EXPECT_EQ(reads[1].queryItem("logicalDay"), c.asked);
    }
    ASSERT_TRUE(outcome.starts_with("{")) << outcome;
    EXPECT_EQ(parseJSON(outcome).text("logicalKey", ""), c.outcome);
  }
}

TEST_F(StoreActivity, DistributionsAndDetailsShapeTheirAnswers) {
  auto store = makeStore();
  connect(*store);
  backend.withDomain([](fake::FakeDomainPlane& plane) {
    plane.documents.at("v1/activity/matters")
        .mutableObject()
        ->insert_or_assign("analysisHealth", parseJSON(R"({"status": "failing", "reason": "provider_unreachable",
            "failingSince": null, "failedBatches": 2})"));
  });
  store->snapshot.set(parseJSON(R"({"persistentT1": {"count": 2}, "cloud": {}})"));
  EXPECT_TRUE(invoke(*store, "matters.distribution").starts_with("{"));
  EXPECT_EQ(*store->activityRevision, 5);
  EXPECT_EQ(*store->snapshot, parseJSON(R"({"cloud": {}, "persistentT1": {"count": 1, "aiNeedsAttention": true},
      "analysisHealth": {"status": "failing", "reason": "provider_unreachable", "failingSince": null,
      "failedBatches": 2}})"));

  store->activityRevision.set(std::nullopt);
  const JSONValue worklines = parseJSON(invoke(*store, "worklines.distribution", R"({"range": "week"})"));
  EXPECT_EQ(worklines.text("range", ""), "week");
  EXPECT_FALSE(worklines.find("revision"));
  EXPECT_EQ(*store->activityRevision, 5);

  const JSONValue detail = parseJSON(invoke(*store, "activity.batch.detail", R"({"batchId": "batch_1"})"));
  ASSERT_TRUE(detail.find("localArtifacts"));
  EXPECT_EQ(*detail.find("localArtifacts"), JSONValue(JSONValue::Array{}));
  EXPECT_EQ(detail.text("id", ""), "item_1");
}

TEST_F(StoreActivity, EditsCarryTheLedgerRevisionTheyWereMadeAt) {
  struct Case {
    const char* name;
    const char* params;
    const char* action;
    int dataRevisions;  // added to activityDataRevision
  } cases[] = {
      {"activity.card.hide", R"({"id": "card_1", "hidden": true})", "hide-card", 0},
      {"matters.merge", R"({"sourceId": "m_1", "targetId": "m_2"})", "merge-matters", 1},
      {"matters.move", R"({"cardId": "card_1", "matterId": null})", "move-matter-card", 1},
      {"matters.enable", R"({"enabled": false})", "set-matters-enabled", 0},
      {"worklines.move", R"({"cardId": "card_1", "worklineId": "wl_1"})", "move-card", 0},
  };
  auto store = makeStore();
  connect(*store);
  backend.withDomain([](fake::FakeDomainPlane& plane) { plane.ledgerRevision = 5; });
  // With no revision known, today's worklines give it first.
  std::int64_t expected = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    const std::int64_t before = *store->activityDataRevision;
    const std::string outcome = invoke(*store, c.name, c.params);
    EXPECT_TRUE(outcome.starts_with("{")) << outcome;
    const auto edits = sent("v1/activity/operations", "POST");
    ASSERT_EQ(edits.size(), 1u);
    const JSONValue body = parseJSON(edits[0].body);
    EXPECT_EQ(body.text("action", ""), c.action);
    EXPECT_EQ(body.find("expectedRevision")->number(), static_cast<double>(expected));
    EXPECT_TRUE(isUUIDText(body.text("operationId", "")));
    EXPECT_EQ(*store->activityDataRevision - before, c.dataRevisions);
    expected = *store->activityRevision.get();
    EXPECT_EQ(sent("v1/activity/worklines").size(), &c == &cases[0] ? 1u : 0u);
  }
  const JSONValue hidden = parseJSON(invoke(*store, "activity.card.hide", R"({"id": "card_2", "hidden": true,
      "operationId": "hide_op_1"})"));
  EXPECT_EQ(hidden.text("id", ""), "card_2");
  EXPECT_EQ(parseJSON(sent("v1/activity/operations", "POST").back().body).text("operationId", ""), "hide_op_1");
}

// --- Capture directory ---

TEST_F(StoreActivity, ABindingsCaptureFolderIsNamedByItsDigest) {
  auto store = makeStore();
  const auto folderOf = [&](const std::string& generationText) {
    auto client = BackendClient::make(
        BackendBinding::make("https://backend.example/kelwick/v1", "srv_1", "acct_1", "dev_1", generationText), "tok_1",
        nullptr, configuration, "en-US", nullptr);
    auto bound = std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
    return store->captureDirectory(bound);
  };
  // SHA-256 of {"accountID":"acct_1","deviceID":"dev_1","endpoint":
  // "https:\/\/backend.example\/kelwick\/v1","generation":"gen_7","serverID":"srv_1"}.
  EXPECT_EQ(folderOf("gen_7"), profile.path() / "native-client" / "capture" /
                                   "afe068b072c9aa21d564b567c31238840b29325355689d68625a5ee05ea5a657");
  EXPECT_EQ(folderOf("gen_7"), folderOf("gen_7"));
  EXPECT_EQ(folderOf("gen_8").filename(), "fb6f7f0d503ce9cb395946e91125e852a5ae4660c4d5b6d33cf3014e27053af0");
  EXPECT_FALSE(std::filesystem::exists(folderOf("gen_7")));
  EXPECT_THROW(store->captureDirectory(), NativeError);
}

TEST_F(StoreActivity, TheArtifactFetchGoesThroughItsOwnSession) {
  backend.withDomain([](fake::FakeDomainPlane& plane) {
    plane.artifacts["art_1"] = {"att_1", "image/png", fake::FakeDomainPlane::artifactBytes(10)};
  });
  auto store = makeStore();
  auto fetch = NativeStore::remoteArtifactFetch(connect(*store));
  // Later bindings do not change where it fetches.
  store->backendSession = nullptr;
  const BackendArtifactPart part = runToEnd(executor, fetch("art_1", 0));
  EXPECT_EQ(part.artifactId, "art_1");
  EXPECT_EQ(sent("v1/activity/artifact").size(), 1u);
}

// --- Correction undo ---

TEST_F(StoreActivity, AnUndoPublishesItsRevisionOnceAndOnlyForItsSource) {
  auto store = makeStore();
  EXPECT_EQ(outcomeOf([&]() -> Task<JSONValue> {
              auto undo = store->undoActivityCorrection("tok_1", false);
              co_return (co_await undo).value_or(JSONValue());
            }()),
            "backend:backend_unavailable");
  EXPECT_TRUE(store->correctionUndosInFlight.empty());

  auto session = connect(*store);
  backend.withDomain([](fake::FakeDomainPlane& plane) { plane.ledgerRevision = 5; });
  const std::string key = session->binding().generation + ":tok_1";
  store->correctionStates[key] = "applied";
  auto first = spawn(executor, store->undoActivityCorrection("tok_1", false));
  ASSERT_TRUE(awaitRequests(2));  // the revision read, then the undo
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone(); }));
  const std::optional<JSONValue> answer = first.get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(store->correctionStates.at(key), "undone");
  EXPECT_EQ(*store->activityDataRevision, 1);
  EXPECT_EQ(*store->activityRevision, answer->find("revision")->number());
  const auto undos = sent("v1/activity/operations", "POST");
  ASSERT_EQ(undos.size(), 1u);
  EXPECT_EQ(parseJSON(undos[0].body).text("undoToken", ""), "tok_1");
  EXPECT_EQ(parseJSON(undos[0].body).find("expectedRevision")->number(), 5.0);
  EXPECT_EQ(sent("v1/activity/matters", "GET").size(), 1u);
  EXPECT_EQ(helpers.undoDirectories, std::vector<std::filesystem::path>{store->captureDirectory() / "correction-undo"});
  EXPECT_TRUE(store->correctionUndosInFlight.empty());
}

TEST_F(StoreActivity, ASecondUndoOfTheSameCorrectionIsNone) {
  auto store = makeStore();
  connect(*store);
  helpers.undoScript = [](NativeCorrectionUndoCalls&, std::string token, bool) -> Task<std::optional<JSONValue>> {
    co_await sleep(std::chrono::seconds(1));
    co_return JSONValue::object({{"revision", 9}, {"result", JSONValue::object({{"undoToken", JSONValue(token)}})}});
  };
  auto first = spawn(executor, store->undoActivityCorrection("tok_1", false));
  executor.runUntilIdle();
  EXPECT_EQ(store->correctionUndosInFlight.size(), 1u);
  EXPECT_FALSE(runToEnd(executor, store->undoActivityCorrection("tok_1", false)));
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"undo tok_1"});
  executor.advance(std::chrono::seconds(1));
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone(); }));
  EXPECT_TRUE(first.get());
  EXPECT_EQ(*store->activityRevision, 9);
  EXPECT_EQ(*store->activityDataRevision, 1);
  EXPECT_TRUE(store->correctionUndosInFlight.empty());

  // Recovering with nothing journaled changes nothing.
  helpers.undoScript = [](NativeCorrectionUndoCalls&, std::string, bool) -> Task<std::optional<JSONValue>> {
    co_return std::nullopt;
  };
  EXPECT_FALSE(runToEnd(executor, store->undoActivityCorrection("tok_2", true)));
  EXPECT_EQ(*store->activityDataRevision, 1);
  EXPECT_FALSE(store->correctionStates.contains(store->backendSession->binding().generation + ":tok_2"));
}

TEST_F(StoreActivity, AnUndoThatOutlivesItsSourceChangesNothing) {
  struct Case {
    const char* name;
    bool beforeSubmit;  // the change comes before the undo is sent
  } cases[] = {{"before the submit", true}, {"while the answer is awaited", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    auto store = makeStore();
    auto session = connect(*store);
    backend.withDomain([](fake::FakeDomainPlane& plane) { plane.ledgerRevision = 5; });
    const std::string key = session->binding().generation + ":tok_1";
    NativeStore* raw = store.get();
    helpers.undoScript = [raw, beforeSubmit = c.beforeSubmit](NativeCorrectionUndoCalls& calls, std::string token,
                                                              bool) -> Task<std::optional<JSONValue>> {
      auto read = calls.revision();
      const std::int64_t revision = co_await read;
      if (beforeSubmit) raw->setDataGeneration(*raw->dataGeneration() + 1);
      auto submit = calls.submit(token, revision, makeUUID());
      JSONValue answer = co_await submit;
      if (!beforeSubmit) raw->setDataGeneration(*raw->dataGeneration() + 1);
      co_return answer;
    };
    EXPECT_EQ(outcomeOf([&]() -> Task<JSONValue> {
                auto undo = store->undoActivityCorrection("tok_1", false);
                co_return (co_await undo).value_or(JSONValue());
              }()),
              "cancelled");
    EXPECT_EQ(sent("v1/activity/operations", "POST").size(), c.beforeSubmit ? 0u : 1u);
    EXPECT_FALSE(store->correctionStates.contains(key));
    EXPECT_EQ(*store->activityDataRevision, 0);
    EXPECT_FALSE(store->activityRevision->has_value());
    EXPECT_TRUE(store->correctionUndosInFlight.empty());
  }
}

// The program's own journaled undo behind the store's calls.
Task<std::optional<JSONValue>> journaledUndo(BackendBinding binding, std::filesystem::path directory,
                                             NativeCorrectionUndoCalls calls, std::string token, bool recovering) {
  auto undo = std::make_shared<NativeJournaledActivityCorrectionUndo>(std::move(binding), std::move(directory),
                                                                      std::move(calls));
  auto done = undo->undo(std::move(token), recovering);
  co_return co_await done;
}

TEST_F(StoreActivity, AJournaledUndoWhoseAnswerIsLostReloadsTheActivityOnce) {
  auto store = makeStore();
  auto session = connect(*store);
  backend.withDomain([](fake::FakeDomainPlane& plane) { plane.ledgerRevision = 5; });
  const std::string key = session->binding().generation + ":tok_1";
  helpers.undoScript = [binding = session->binding(), directory = store->captureDirectory() / "correction-undo"](
                           NativeCorrectionUndoCalls& calls, std::string token, bool recovering) {
    return journaledUndo(binding, directory, calls, std::move(token), recovering);
  };
  // The revision read goes through; the undo is applied and its answer lost.
  backend.dropAnswerOfRequest(2);
  auto first = spawn(executor, store->undoActivityCorrection("tok_1", false));
  ASSERT_TRUE(awaitRequests(3));  // the revision read, the undo, its receipt
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone(); }));
  const std::optional<JSONValue> receipt = first.get();
  ASSERT_TRUE(receipt);
  EXPECT_EQ(*store->activityDataRevision, 1) << "the home page reloads";
  EXPECT_EQ(*store->activityRevision, 6);
  EXPECT_EQ(store->correctionStates.at(key), "undone");
  EXPECT_EQ(sent("v1/activity/operations/receipt", "GET").size(), 1u);

  // The receipt view coming on screen again asks to recover: the backend's
  // receipt answers, and nothing is sent again.
  auto again = spawn(executor, store->undoActivityCorrection("tok_1", true));
  ASSERT_TRUE(awaitRequests(4));
  ASSERT_TRUE(executor.runUntil([&] { return again.isDone(); }));
  ASSERT_TRUE(again.get());
  EXPECT_EQ(again.get()->text("operationId", ""), receipt->text("operationId", ""));
  EXPECT_EQ(sent("v1/activity/operations", "POST").size(), 1u);
  backend.withDomain([](fake::FakeDomainPlane& plane) { EXPECT_EQ(plane.ledgerRevision, 6); });
  EXPECT_TRUE(std::filesystem::exists(store->captureDirectory() / "correction-undo"));
}

// The receipt a chat turn shows, over this store and the backend's
// correction routes: Undo reaches the backend once, a lost answer the
// backend cannot vouch for says so, and the next press asks for the receipt
// instead of undoing twice.
TEST_F(StoreActivity, TheCorrectionReceiptUndoesOnceThroughTheBackend) {
  struct Case {
    const char* name;
    bool lost;  // the undo's answer is lost and its receipt cannot be read
  } cases[] = {{"the answer arrives", false}, {"the outcome is unknown", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    std::filesystem::remove_all(profile.path() / "native-client");
    auto store = makeStore();
    auto session = connect(*store);
    backend.withDomain([](fake::FakeDomainPlane& plane) { plane.ledgerRevision = 5; });
    helpers.undoScript = [binding = session->binding(), directory = store->captureDirectory() / "correction-undo"](
                             NativeCorrectionUndoCalls& calls, std::string token, bool recovering) {
      return journaledUndo(binding, directory, calls, std::move(token), recovering);
    };
    NativeCorrectionReceiptModel receipt(
        *store, executor,
        JSONValue::object({{"summary", "Moved to Launch"}, {"undoToken", "tok_1"}, {"state", "applied"}}));
    if (c.lost) {
      backend.dropAnswerOfRequest(2);
      backend.script("v1/activity/operations/receipt", FakeAnswer::error(500, "server_error"));
    }
    receipt.press();
    ASSERT_TRUE(awaitRequests(c.lost ? 3 : 2));
    ASSERT_TRUE(executor.runUntil([&] { return !receipt.busy(); }));
    EXPECT_EQ(sent("v1/activity/operations", "POST").size(), 1u);
    if (!c.lost) {
      EXPECT_TRUE(receipt.undone());
      EXPECT_FALSE(receipt.showsButton()) << "the receipt reads 已撤销";
      continue;
    }
    EXPECT_FALSE(receipt.undone());
    EXPECT_TRUE(receipt.showsButton());
    EXPECT_EQ(receipt.failureText("zh-CN"), "撤销结果尚未确认，请重试查询。");

    // Pressing again reads the receipt of the undo the backend already took.
    receipt.press();
    ASSERT_TRUE(awaitRequests(4));
    ASSERT_TRUE(executor.runUntil([&] { return !receipt.busy(); }));
    EXPECT_EQ(sent("v1/activity/operations", "POST").size(), 1u);
    EXPECT_EQ(sent("v1/activity/operations/receipt", "GET").size(), 2u);
    EXPECT_TRUE(receipt.undone());
    EXPECT_FALSE(receipt.failureText("zh-CN"));
    backend.withDomain([](fake::FakeDomainPlane& plane) { EXPECT_EQ(plane.ledgerRevision, 6); });
  }
}

// --- Chat cancellation ---

class StoreChatCancel : public StoreActivity {
 protected:
  std::unique_ptr<NativeStore> chatStore() {
    auto store = boundStore();
    store->onChatEvent = [this](const JSONValue& event) { events.push_back(writeJSON(event)); };
    store->onDeviceCall = [this](std::string name, NativeStore::Params) -> Task<JSONValue> {
      deviceCalls.push_back(name);
      if (voiceStopFails) throw NativeError("speech_unavailable");
      co_return JSONValue(true);
    };
    return store;
  }
  std::vector<std::string> events;
  std::vector<std::string> deviceCalls;
  bool voiceStopFails = false;
};

TEST_F(StoreChatCancel, WithoutATurnOnlyTheLocalSideStops) {
  auto store = chatStore();
  store->cancelledChatOperationID = "EARLIER";
  store->chatPresenceIntent.set("thinking");
  store->localPlaybackOperationID = "PLAYING";
  run(store->cancelChat());
  EXPECT_FALSE(store->cancelledChatOperationID);
  EXPECT_FALSE(store->localPlaybackOperationID);
  EXPECT_EQ(*store->workspacePlaybackRevision, 1);
  EXPECT_EQ(*store->chatPresenceIntent, "");
  EXPECT_EQ(events, std::vector<std::string>{R"({"type":"cancelled"})"});
  EXPECT_EQ(deviceCalls, std::vector<std::string>{"voice.stop"});
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(StoreChatCancel, ARunningTurnIsCancelledAtTheBackendEvenWhenSpeechWillNotStop) {
  for (bool speechFails : {false, true}) {
    SCOPED_TRACE(speechFails ? "speech stop fails" : "speech stops");
    voiceStopFails = speechFails;
    backend.clearRequests();
    auto store = chatStore();
    backend.chatJobs().script(fake::FakeChatJobs::anyJob, {"running", "running", "running"});
    ASSERT_TRUE(runToEnd(executor, store->sendChat("hello", "workspace", false)));
    ASSERT_TRUE(store->activeOperation);
    const std::string id = store->activeOperation->operationId;
    run(store->cancelChat());
    EXPECT_EQ(store->cancelledChatOperationID, id);
    EXPECT_EQ(sent("v1/chat/jobs/" + id + "/cancel", "POST").size(), 1u);
    // The cancelled receipt ends the turn.
    EXPECT_FALSE(store->activeOperation);
    EXPECT_FALSE(*store->isBusy);
    EXPECT_EQ(failures(),
              speechFails ? std::vector<std::string>{"speech_unavailable/cancel_chat"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kw::testing
