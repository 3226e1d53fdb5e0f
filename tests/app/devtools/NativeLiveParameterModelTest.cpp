#include "app/devtools/NativeLiveParameterModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/devtools/FakeDeveloperStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeDeveloperStore;
using Lab = NativeLiveParameterModel;

class LiveParameterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.answers["window.param.catalog"] = [this](const JSONValue::Object&) { return parseJSON(catalog); };
    store.answers["window.param.notes"] = [this](const JSONValue::Object&) { return parseJSON(notes); };
    store.answers["window.param.note.save"] = [](const JSONValue::Object& params) {
      return JSONValue::object({{"notes", JSONValue::array({JSONValue(params)})}});
    };
  }
  std::vector<JSONValue> sentActions() const {
    std::vector<JSONValue> out;
    for (const auto& call : store.calls) {
      if (call.name == "window.param.action") out.push_back(call.params);
    }
    return out;
  }

  ManualExecutor executor;
  FakeDeveloperStore store;
  std::string catalog = R"({"parameters": [
      {"id": "ParamAngleX", "name": "Angle X", "minimum": -30, "maximum": 30, "value": 4, "held": true},
      {"id": "ParamEyeOpen", "minimum": 0, "value": 0.5},
      {"id": "ParamAngleX", "name": "second", "minimum": 0, "maximum": 1}]})";
  std::string notes = R"({"notes": [
      {"id": "ParamAngleX", "note": "first", "assessment": "useful"},
      {"id": "ParamEyeOpen", "note": 3},
      {"id": "ParamAngleX", "note": "later", "assessment": "maybe"}]})";
};

TEST_F(LiveParameterTest, catalogueEntriesAndTheirRanges) {
  const auto parameters = Lab::parameters(parseJSON(catalog));
  ASSERT_EQ(parameters.size(), 3u);
  EXPECT_EQ(parameters[0], (Lab::Parameter{"ParamAngleX", "Angle X", -30, 30, 4, true}));
  EXPECT_EQ(parameters[1], (Lab::Parameter{"ParamEyeOpen", "ParamEyeOpen", 0, 0, 0.5, false}));
  EXPECT_EQ(Lab::range(parameters[0]), (std::pair<double, double>{-30, 30}));
  EXPECT_EQ(Lab::range(parameters[1]), (std::pair<double, double>{0, 0.001}));
  EXPECT_EQ(Lab::range({"p", "p", 2, 1.5, 0, false}), (std::pair<double, double>{2, 2.001}));
  EXPECT_TRUE(Lab::parameters(JSONValue()).empty());
  EXPECT_TRUE(Lab::parameters(parseJSON(R"({"parameters": {}})")).empty());
  EXPECT_EQ(Lab::valueText(0.5), "0.500");
  EXPECT_EQ(Lab::valueText(-30), "-30.000");
}

TEST_F(LiveParameterTest, refreshMergesNotesAndKeepsTheRest) {
  Lab lab(store, executor);
  lab.setDraft("ParamOther", "mine");
  lab.appear();
  executor.advance(20ms);
  EXPECT_EQ(store.callNames(), (std::vector<std::string>{"window.param.catalog", "window.param.notes"}));
  EXPECT_EQ(lab.draft("ParamAngleX"), "later");
  EXPECT_EQ(lab.assessment("ParamAngleX"), "maybe");
  EXPECT_EQ(lab.draft("ParamEyeOpen"), "");
  EXPECT_EQ(lab.assessment("ParamEyeOpen"), "unknown");
  EXPECT_EQ(lab.draft("ParamOther"), "mine");

  // The panel shows the first entry with the selected id.
  EXPECT_FALSE(lab.selected());
  lab.select("ParamAngleX");
  ASSERT_TRUE(lab.selected());
  EXPECT_EQ(lab.selected()->name, "Angle X");
  lab.select("");
  EXPECT_FALSE(lab.selected());

  // No catalogue: no panel, though the selection stays for a later one.
  lab.select("ParamEyeOpen");
  store.failing["window.param.catalog"] = "renderer_unavailable";
  store.failing["window.param.notes"] = "renderer_unavailable";
  lab.refreshPressed();
  executor.advance(20ms);
  EXPECT_TRUE(lab.catalog().isNull());
  EXPECT_TRUE(lab.notes().isNull());
  EXPECT_FALSE(lab.selected());
  EXPECT_EQ(lab.draft("ParamAngleX"), "later");
  store.failing.clear();
  lab.refreshPressed();
  executor.advance(20ms);
  EXPECT_EQ(lab.selectedParameter(), "ParamEyeOpen");
  EXPECT_TRUE(lab.selected());
}

TEST_F(LiveParameterTest, slidersAndHoldsOverrideTheCatalogueUntilAReset) {
  Lab lab(store, executor);
  lab.appear();
  executor.advance(20ms);
  auto angle = *Lab::parameters(lab.catalog()).begin();
  EXPECT_EQ(lab.shownValue(angle), 4);
  EXPECT_TRUE(lab.shownHold(angle));
  for (double v : {5.0, 6.0, 7.5}) lab.setValue(angle.id, v);
  lab.setHold(angle.id, false);
  EXPECT_EQ(lab.shownValue(angle), 7.5);
  EXPECT_FALSE(lab.shownHold(angle));
  executor.advance(20ms);
  const auto actions = sentActions();
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[2], parseJSON(R"({"type": "set", "id": "ParamAngleX", "value": 7.5})"));
  EXPECT_EQ(actions[3], parseJSON(R"({"type": "set-hold", "id": "ParamAngleX", "enabled": false})"));

  // After a reset (failed or not) the holds follow the catalogue again,
  // the values keep what this view last sent.
  catalog = R"({"parameters": [{"id": "ParamAngleX", "minimum": -30, "maximum": 30, "value": 0, "held": false}]})";
  store.failing["window.param.action"] = "renderer_unavailable";
  store.calls.clear();
  lab.resetAll();
  executor.advance(30ms);
  EXPECT_EQ(store.callNames(),
            (std::vector<std::string>{"window.param.action", "window.param.catalog", "window.param.notes"}));
  EXPECT_TRUE(lab.holds().empty());
  angle = *Lab::parameters(lab.catalog()).begin();
  EXPECT_FALSE(lab.shownHold(angle));
  EXPECT_EQ(lab.shownValue(angle), 7.5);
}

TEST_F(LiveParameterTest, saveSendsWhatIsThereWhenItRuns) {
  Lab lab(store, executor);
  lab.saveNote("ParamNew");
  lab.setDraft("ParamNew", "typed before the send");
  executor.advance(20ms);
  ASSERT_EQ(store.calls.size(), 1u);
  EXPECT_EQ(store.calls[0].params,
            parseJSON(R"({"id": "ParamNew", "assessment": "unknown", "note": "typed before the send"})"));
  EXPECT_EQ(lab.notes().list("notes").size(), 1u);

  lab.setAssessment("ParamNew", "not-useful");
  store.failing["window.param.note.save"] = "notes_write_failed";
  lab.saveNote("ParamNew");
  executor.advance(20ms);
  EXPECT_EQ(store.calls.back().params.text("assessment", ""), "not-useful");
  EXPECT_TRUE(lab.notes().isNull());
  EXPECT_EQ(lab.draft("ParamNew"), "typed before the send");
}

TEST_F(LiveParameterTest, testsHoldForEightSecondsAndTheAppearanceGoesWithTheLab) {
  Lab lab(store, executor);
  lab.runTest("look-down-test");
  executor.advance(10ms);
  EXPECT_EQ(store.calls.back().params, parseJSON(R"({"type": "look-down-test", "holdMs": 8000})"));

  store.commandDelay = 50ms;
  lab.appear();
  executor.advance(10ms);
  lab.disappear();
  executor.advance(100ms);
  EXPECT_EQ(store.callNames().back(), "window.param.catalog");
  EXPECT_TRUE(lab.catalog().isNull());
}

}  // namespace

}  // namespace kw
