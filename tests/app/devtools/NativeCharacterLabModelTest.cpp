#include "app/devtools/NativeCharacterLabModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/devtools/FakeDeveloperStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeDeveloperStore;
using Lab = NativeCharacterLabModel;

int checkmarks(const Lab& lab) {
  int count = 0;
  for (const auto& mood : Lab::moods()) {
    for (const auto& intensity : Lab::intensities()) count += lab.isSelected(mood.id, intensity.id) ? 1 : 0;
  }
  return count;
}

class CharacterLabTest : public ::testing::Test {
 protected:
  void SetUp() override { NativeLocalization::setLanguage("zh-CN"); }

  ManualExecutor executor;
  FakeDeveloperStore store;
};

TEST_F(CharacterLabTest, previewMovesTheCheckmarkOnlyOnSuccess) {
  Lab lab(store, executor);
  EXPECT_EQ(Lab::moods().size() * Lab::intensities().size(), 80u);
  EXPECT_EQ(lab.selectedIntensity(), "medium");
  EXPECT_EQ(checkmarks(lab), 0);

  lab.preview("warm", "strong");
  executor.advance(10ms);
  ASSERT_EQ(store.calls.size(), 1u);
  EXPECT_EQ(store.calls[0].name, "window.previewMood");
  EXPECT_EQ(store.calls[0].params, parseJSON(R"({"mood": "warm", "intensity": "strong"})"));
  EXPECT_TRUE(lab.isSelected("warm", "strong"));
  EXPECT_EQ(checkmarks(lab), 1);

  store.failing["window.previewMood"] = "renderer_unavailable";
  lab.preview("angry", "vivid");
  executor.advance(10ms);
  EXPECT_TRUE(lab.isSelected("warm", "strong"));
  EXPECT_EQ(store.errors.back().first, "perform.window.previewMood");

  store.failing["window.clearPreview"] = "renderer_unavailable";
  lab.endPreview();
  executor.advance(10ms);
  EXPECT_TRUE(lab.isSelected("warm", "strong"));
  store.failing.clear();
  lab.endPreview();
  executor.advance(10ms);
  EXPECT_EQ(checkmarks(lab), 0);
  EXPECT_EQ(lab.selectedIntensity(), "strong");
}

TEST_F(CharacterLabTest, restingMoodText) {
  struct Case {
    const char* snapshot;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({"character": {"state": {"currentMood": "tired"}}})", "疲惫"},
      {R"({"character": {"state": {"currentMood": "sleepy"}}})", "sleepy"},
      {R"({"character": {"state": {"currentMood": 4}}})", "未读取"},
      {R"({"character": {"state": {}}})", "未读取"},
      {R"({"character": 1})", "未读取"},
      {R"({})", "未读取"},
  };
  for (const Case& c : cases) EXPECT_EQ(Lab::restingMoodText(parseJSON(c.snapshot)), c.text) << c.snapshot;
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(Lab::restingMoodText(parseJSON(cases[0].snapshot)), "Tired");
}

TEST_F(CharacterLabTest, personaAndValueText) {
  struct Case {
    double x, y;
    std::string persona;
  };
  const std::vector<Case> personas = {
      {0, 0, "爽朗搭档"}, {-0.5, 0, "嘴硬心软"}, {-0.5, -3, "爱撒娇"}, {12, -0.1, "元气伙伴"}};
  for (const Case& c : personas) EXPECT_EQ(Lab::persona(c.x, c.y), c.persona) << c.x << "," << c.y;

  struct Text {
    double value;
    std::string text;
  };
  const std::vector<Text> texts = {
      {12.7, "12"}, {-12.7, "-12"}, {-0.5, "0"}, {80, "80"}, {0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "—"}, {std::numeric_limits<double>::infinity(), "—"}, {1e19, "—"},
      {-9.2e18, "-9200000000000000000"}};
  for (const Text& t : texts) EXPECT_EQ(Lab::valueText(t.value), t.text) << t.value;
}

TEST_F(CharacterLabTest, coordinatesLoadOnEachAppearanceAsStored) {
  store.snapshotDocument =
      parseJSON(R"({"character": {"state": {"relationshipStyleX": -0.5, "relationshipStyleY": 80}}})");
  Lab lab(store, executor);
  EXPECT_EQ(lab.styleX(), 0);
  lab.appear();
  executor.runUntilIdle();
  EXPECT_EQ(lab.styleX(), -0.5);
  EXPECT_EQ(lab.styleY(), 80);
  EXPECT_EQ(Lab::persona(lab.styleX(), lab.styleY()), "嘴硬心软");

  // A change of the snapshot while shown is not read; the next appearance is.
  store.snapshotDocument = parseJSON(R"({"character": {"state": {"relationshipStyleX": "3"}}})");
  lab.setStyleY(10);
  executor.runUntilIdle();
  EXPECT_EQ(lab.styleX(), -0.5);
  lab.appear();
  executor.runUntilIdle();
  EXPECT_EQ(lab.styleX(), 0);
  EXPECT_EQ(lab.styleY(), 0);
}

TEST_F(CharacterLabTest, eachEditEndSavesBothCoordinates) {
  store.snapshotDocument = parseJSON(R"({"character": {"state": {"relationshipStyleX": 0, "relationshipStyleY": 7}}})");
  Lab lab(store, executor);
  lab.appear();
  executor.runUntilIdle();

  // A drag: nothing until the release.
  lab.editingChanged(true);
  for (double x : {-5.0, -12.0, -20.0}) lab.setStyleX(x);
  executor.advance(10ms);
  EXPECT_TRUE(store.calls.empty());
  lab.editingChanged(false);
  executor.advance(10ms);
  ASSERT_EQ(store.calls.size(), 1u);
  EXPECT_EQ(store.calls[0].name, "character.patch");
  EXPECT_EQ(store.calls[0].params, parseJSON(R"({"relationshipStyleX": -20, "relationshipStyleY": 7})"));
  EXPECT_EQ(store.refreshes, 1);

  // Two arrow keys: two edits, two saves.
  for (double y : {8.0, 9.0}) {
    lab.editingChanged(true);
    lab.setStyleY(y);
    lab.editingChanged(false);
  }
  executor.advance(10ms);
  ASSERT_EQ(store.calls.size(), 3u);
  EXPECT_EQ(store.calls[2].params, parseJSON(R"({"relationshipStyleX": -20, "relationshipStyleY": 9})"));

  // Without a backend the store refuses; the sliders keep the user's values.
  store.failing["character.patch"] = "backend_not_connected";
  lab.setStyleX(3);
  lab.editingChanged(false);
  executor.advance(10ms);
  EXPECT_EQ(lab.styleX(), 3);
  EXPECT_EQ(store.errors.back(), (std::pair<std::string, std::string>{"perform.character.patch", "backend_not_connected"}));
}

TEST_F(CharacterLabTest, leavingTheScreenEndsThePreviewEvenAsTheLabGoes) {
  auto lab = std::make_unique<Lab>(store, executor);
  lab->appear();
  lab->preview("angry", "strong");
  executor.advance(10ms);
  lab->disappear();
  lab.reset();
  executor.advance(10ms);
  EXPECT_EQ(store.callNames(), (std::vector<std::string>{"window.previewMood", "window.clearPreview"}));
}

}  // namespace

}  // namespace kw
