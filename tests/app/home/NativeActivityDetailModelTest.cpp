#include "app/home/NativeActivityDetailModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/design/BrannockText.h"
#include "backend/failure/BackendFailure.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/detail/FakeDetailStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeDetailStore;
using Kind = NativeActivityRelatedMatter::Kind;

JSONValue parse(const char* text) { return parseJSON(text); }

Clock::WallTime wallAt(double milliseconds) {
  return Clock::WallTime(std::chrono::duration_cast<Clock::Duration>(
      std::chrono::duration<double, std::milli>(milliseconds)));
}

class NativeActivityDetailModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeDetailStore store;
  std::vector<bool> busyReports;
  int asks = 0;

  std::unique_ptr<NativeActivityDetailModel> make(JSONValue detail, JSONValue relatedMatter = JSONValue(),
                                                  std::string projectName = "") {
    NativeActivityDetailModel::Inputs inputs;
    inputs.detail = std::move(detail);
    inputs.onBusyChange = [this](bool busy) { busyReports.push_back(busy); };
    inputs.onAskBrannock = [this] { ++asks; };
    inputs.relatedMatter = std::move(relatedMatter);
    inputs.projectName = std::move(projectName);
    return std::make_unique<NativeActivityDetailModel>(store, executor, std::move(inputs));
  }
};

TEST_F(NativeActivityDetailModelTest, TheCardFallsBackToTheDetailAndItsMembersToTheirDefaults) {
  // An empty card: everything is read from the detail itself.
  auto model = make(parse(R"({"card": {}, "title": "From detail", "summary": "S", "category": "coding",
                              "metadata": {"detailedSummary": "Longer"}})"));
  EXPECT_EQ(model->title("en-US"), "From detail");
  EXPECT_EQ(model->summary(), "S");
  EXPECT_EQ(model->category("en-US"), "Code");
  EXPECT_EQ(model->explanation(), "Longer");

  // An empty title is a title; a missing one falls back to the detail's,
  // then to the fixed text.
  EXPECT_EQ(make(parse(R"({"card": {"title": ""}, "title": "From detail"})"))->title("en-US"), "");
  EXPECT_EQ(make(parse(R"({"card": {"id": 1}, "title": "From detail"})"))->title("en-US"), "From detail");
  EXPECT_EQ(make(parse(R"({"card": {"title": 7}})"))->title("en-US"), "Activity records");
  EXPECT_EQ(make(parse(R"({"card": {"id": 1}, "subtitle": "Sub"})"))->summary(), "Sub");
  EXPECT_EQ(make(parse(R"({"card": {"category": ""}})"))->category("en-US"), std::nullopt);
}

TEST_F(NativeActivityDetailModelTest, TheTimeRangeReadsSecondsAndMillisecondsAlikeAndFallsBackToTheBatch) {
  const std::string zero = brannockClock(JSONValue(0), "en-US");
  const std::string at = brannockClock(JSONValue(1714550400), "en-US");
  EXPECT_EQ(make(parse(R"({"card": {"startAt": 1714550400, "endAt": 1714550400000}})"))->timeRange("en-US"),
            at + " – " + at);
  EXPECT_EQ(make(parse(R"({"card": {"id": 1}, "batch": {"startAt": 1714550400}})"))->timeRange("en-US"),
            at + " – " + zero);
  EXPECT_EQ(make(parse(R"({"card": {"startAt": "1714550400"}})"))->timeRange("en-US"), zero + " – " + zero);
}

TEST_F(NativeActivityDetailModelTest, TheExplanationShowsOnlyWhenItSaysMoreThanTheCardsSummary) {
  EXPECT_EQ(make(parse(R"({"card": {"summary": "Same", "metadata": {"detailedSummary": "Same"}}})"))->explanation(),
            std::nullopt);
  EXPECT_EQ(make(parse(R"({"card": {"metadata": {"detailedSummary": ""}}})"))->explanation(), std::nullopt);
  // The shown summary came from the subtitle: the explanation still shows.
  EXPECT_EQ(make(parse(R"({"card": {"metadata": {"detailedSummary": "Same"}}, "subtitle": "Same"})"))->explanation(),
            "Same");
}

TEST_F(NativeActivityDetailModelTest, TheRelatedMatterProjectAndSections) {
  EXPECT_EQ(make(JSONValue::object({}))->relatedMatter("en-US").kind, Kind::none);
  EXPECT_EQ(make(JSONValue::object({}), parse(R"({"id": "", "name": "x"})"))->relatedMatter("en-US").kind, Kind::none);
  EXPECT_EQ(make(JSONValue::object({}), parse(R"({"id": "unclassified"})"))->relatedMatter("en-US"),
            (NativeActivityRelatedMatter{Kind::unclassified, ""}));
  EXPECT_EQ(make(JSONValue::object({}), parse(R"({"id": "m-1", "name": "Report"})"))->relatedMatter("en-US"),
            (NativeActivityRelatedMatter{Kind::matter, "Report"}));
  EXPECT_EQ(make(JSONValue::object({}), JSONValue(), "Kelwick")->project("en-US"), "Project: Kelwick");
  EXPECT_EQ(make(JSONValue::object({}))->project("en-US"), std::nullopt);

  const auto model = make(parse(R"({
    "observations": [{"startAt": 30, "summary": "a"}, {"summary": "b"}, {"startAt": 10, "summary": "c"},
                     {"startAt": 30, "summary": "d"}],
    "localArtifacts": [{"capturedAt": 1714550400, "id": "shot-1"}],
    "artifacts": [{"kind": "image", "id": "r-1", "isDeleted": true}, {"kind": "pdf", "id": 42},
                  {"kind": "note", "isDeleted": false}]})"));
  std::vector<std::string> order;
  for (const auto& row : model->observations("en-US")) order.push_back(row.summary);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a", "d"}));
  EXPECT_EQ(model->observations("en-US")[1].timeRange,
            brannockClock(JSONValue(10), "en-US") + " – " + brannockClock(JSONValue(), "en-US"));
  EXPECT_EQ(model->screenshots("en-US"),
            (std::vector<NativeActivityArtifactRow>{{brannockClock(JSONValue(1714550400), "en-US"), JSONValue("shot-1")}}));
  EXPECT_EQ(model->attachments(),
            (std::vector<NativeActivityArtifactRow>{{"pdf", JSONValue(42)}, {"note", JSONValue()}}));
}

TEST_F(NativeActivityDetailModelTest, TheEvidenceTextAndTheRetentionBoundary) {
  const double now = 1'800'000'000'000;
  const double thirtyDays = 30 * 86'400'000.0;
  const std::string cleared =
      "Source evidence has been cleared under the retention policy. Your records and recaps are still here.";
  const std::string none = "There is no source evidence to check for this record.";
  const auto ended = [](double end, JSONValue days) {
    return JSONValue::object({{"card", JSONValue::object({{"endAt", JSONValue(end)}})},
                              {"evidenceRetentionDays", std::move(days)}});
  };
  const struct {
    const char* name;
    JSONValue detail;
    std::optional<std::string> text;
  } cases[] = {
      {"facts are evidence", parse(R"({"facts": [{"text": "x"}], "artifacts": []})"), std::nullopt},
      {"a kept screenshot is evidence", parse(R"({"localArtifacts": [{"id": "s"}]})"), std::nullopt},
      {"an attachment without isDeleted is evidence", parse(R"({"artifacts": [{"kind": "pdf"}]})"), std::nullopt},
      {"only deleted attachments", parse(R"({"artifacts": [{"isDeleted": true}]})"), none},
      {"nothing at all", JSONValue::object({}), none},
      {"one millisecond past the boundary", ended(now - thirtyDays - 1, JSONValue(30)), cleared},
      {"exactly on the boundary", ended(now - thirtyDays, JSONValue(30)), none},
      {"days as text", ended(now - 2 * thirtyDays, JSONValue("30")), none},
      {"no days", ended(now - 2 * thirtyDays, JSONValue(0)), none},
      {"no end", ended(0, JSONValue(30)), none},
      {"the batch's end when the card has none",
       JSONValue::object({{"card", JSONValue::object({{"id", JSONValue(1)}})},
                          {"batch", JSONValue::object({{"endAt", JSONValue(now - 2 * thirtyDays)}})},
                          {"evidenceRetentionDays", JSONValue(30)}}),
       cleared},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nativeActivityEvidenceMessage(c.detail, wallAt(now), "en-US"), c.text);
  }

  // The page asks at its executor's wall time; the facts show instead.
  const auto model = make(parse(R"({"facts": [1], "batch": {"id": "b"}})"));
  EXPECT_EQ(model->evidenceMessage("en-US"), std::nullopt);
  EXPECT_EQ(model->facts(), parse(R"({"facts": [1], "batch": {"id": "b"}})"));
  EXPECT_EQ(make(JSONValue::object({}))->facts(), parse(R"({"facts": null, "batch": null})"));
}

TEST_F(NativeActivityDetailModelTest, AnOperationShowsItsReceiptAndReportsBusyAroundIt) {
  const auto model = make(parse(R"({"localArtifacts": [{"id": "shot-1"}], "artifacts": [{"kind": "pdf", "id": "r-1"}]})"),
                          parse(R"({"id": "m-1", "name": "Report"})"));
  EXPECT_FALSE(model->available()) << "not before it appeared";
  model->openScreenshot(0);
  executor.advance(1s);
  EXPECT_TRUE(store.calls.empty());

  model->appear();
  ASSERT_TRUE(model->available());
  store.answers["activity.artifact.openLocal"].push_back({parse(R"({"opened": true})"), nullptr, 100ms});
  model->openScreenshot(0);
  model->openAttachment(0);  // pressed while the first runs: nothing is sent
  executor.advance(50ms);
  EXPECT_TRUE(model->busy());
  EXPECT_FALSE(model->available());
  executor.advance(1s);
  ASSERT_EQ(store.calls.size(), 1u);
  EXPECT_EQ(store.calls[0].name, "activity.artifact.openLocal");
  EXPECT_EQ(writeJSON(store.calls[0].params), R"({"id":"shot-1"})");
  EXPECT_EQ(busyReports, (std::vector<bool>{true, false}));
  EXPECT_FALSE(model->busy());
  EXPECT_EQ(model->result(), parse(R"({"opened": true})"));

  // A failure is shown by the store and keeps the last receipt.
  store.answers["activity.artifact.openRemote"].push_back(
      {JSONValue(), std::make_exception_ptr(BackendFailure("artifact_preview_failed")), 100ms});
  model->openAttachment(0);
  executor.advance(1s);
  EXPECT_EQ(store.errorStages, std::vector<std::string>{"perform.activity.artifact.openRemote"});
  EXPECT_EQ(model->result(), parse(R"({"opened": true})"));

  model->openRelatedMatter();
  model->askBrannock();
  EXPECT_EQ(store.navigation.detailPath().get().size(), 1u);
  EXPECT_EQ(asks, 1);
}

// The record page hands the page its matter and workline after the record,
// and a reload hands it the record again: the page shows them and keeps
// its receipt and the operation that runs.
TEST_F(NativeActivityDetailModelTest, NewInputsKeepTheReceiptAndTheRunningOperation) {
  const auto model = make(parse(R"({"localArtifacts": [{"id": "shot-1"}]})"));
  model->appear();
  store.answers["activity.artifact.openLocal"].push_back({parse(R"({"n": 1})"), nullptr, 100ms});
  model->openScreenshot(0);
  executor.advance(1s);
  ASSERT_EQ(model->result(), parse(R"({"n": 1})"));

  store.answers["activity.artifact.openLocal"].push_back({parse(R"({"n": 2})"), nullptr, 100ms});
  model->openScreenshot(0);
  executor.advance(50ms);
  ASSERT_TRUE(model->busy());
  NativeActivityDetailModel::Inputs inputs;
  inputs.detail = parse(R"({"card": {"title": "Again"}, "localArtifacts": [{"id": "shot-1"}]})");
  inputs.onBusyChange = [this](bool busy) { busyReports.push_back(busy); };
  inputs.relatedMatter = parse(R"({"id": "m-1", "name": "Report"})");
  inputs.projectName = "Kelwick";
  model->setInputs(std::move(inputs));
  EXPECT_EQ(model->title("en-US"), "Again");
  EXPECT_EQ(model->relatedMatter("en-US"), (NativeActivityRelatedMatter{Kind::matter, "Report"}));
  EXPECT_EQ(model->project("en-US"), "Project: Kelwick");
  EXPECT_TRUE(model->busy());
  EXPECT_EQ(model->result(), parse(R"({"n": 1})"));

  executor.advance(1s);
  EXPECT_FALSE(model->busy());
  EXPECT_EQ(model->result(), parse(R"({"n": 2})"));
  EXPECT_EQ(busyReports, (std::vector<bool>{true, false, true, false}));
}

TEST_F(NativeActivityDetailModelTest, ANewDataSourceWhileAnOperationWaitsDropsItsAnswerForGood) {
  const auto model = make(parse(R"({"localArtifacts": [{"id": "shot-1"}]})"), parse(R"({"id": "m-1"})"));
  model->appear();
  store.answers["activity.artifact.openLocal"].push_back({parse(R"({"opened": true})"), nullptr, 100ms});
  model->openScreenshot(0);
  executor.advance(50ms);
  store.change([](NativeDetailReading& r) { ++r.dataGeneration; });
  executor.advance(1s);

  EXPECT_TRUE(model->result().isNull());
  EXPECT_FALSE(model->busy());
  EXPECT_EQ(busyReports, (std::vector<bool>{true, false}));
  EXPECT_FALSE(model->available());
  model->appear();
  EXPECT_FALSE(model->available()) << "the page stays bound to the source it first appeared under";
  model->openScreenshot(0);
  model->openRelatedMatter();
  model->askBrannock();
  executor.advance(1s);
  EXPECT_EQ(store.calls.size(), 1u);
  EXPECT_TRUE(store.navigation.detailPath().get().empty());
  EXPECT_EQ(asks, 0);
}

TEST_F(NativeActivityDetailModelTest, AnAnswerWhileTheWindowIsHiddenIsDroppedAndAGonePageStillEndsBusy) {
  auto model = make(parse(R"({"localArtifacts": [{"id": "shot-1"}]})"));
  model->appear();
  model->openScreenshot(0);
  executor.advance(50ms);
  store.change([](NativeDetailReading& r) { r.workspaceVisible = false; });
  executor.advance(1s);
  EXPECT_TRUE(model->result().isNull());

  store.change([](NativeDetailReading& r) { r.workspaceVisible = true; });
  busyReports.clear();
  model->openScreenshot(0);
  executor.advance(50ms);
  model.reset();
  executor.advance(1s);
  EXPECT_EQ(busyReports, (std::vector<bool>{true, false}));
}

}  // namespace

}  // namespace kw
