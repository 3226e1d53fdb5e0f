#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "store/navigation/NativeSettingsFocusPass.h"
#include "support/async/ManualExecutor.h"

using kw::NativeSettingsFocusPass;
using kw::NativeSettingsNavigation;
using Pane = kw::NativeSettingsPane;
using namespace std::chrono_literals;

namespace {

// The settings window's pane area in virtual time: every scroll is noted.
class SettingsFocus : public testing::Test {
 protected:
  NativeSettingsNavigation navigation;
  kw::ManualExecutor executor;
  bool reduceMotion = false;
  std::vector<std::pair<std::string, bool>> scrolls;  // row, animated
  std::optional<NativeSettingsFocusPass> pass;

  void show() {
    pass.emplace(
        navigation, executor, [this](const std::string& row, bool animated) { scrolls.emplace_back(row, animated); },
        [this] { return reduceMotion; });
  }
  const std::optional<std::string>& highlight() const { return navigation.highlightedRowID().get(); }
};

TEST_F(SettingsFocus, ARowIsScrolledToHighlightedAndReleased) {
  show();
  navigation.select(Pane::speech, "ttsVolume");
  EXPECT_EQ(highlight(), std::nullopt) << "not before the pane has had its turn";
  executor.runUntilIdle();
  EXPECT_EQ(scrolls, (std::vector<std::pair<std::string, bool>>{{"ttsVolume", true}}));
  EXPECT_EQ(highlight(), "ttsVolume");
  EXPECT_EQ(navigation.pendingFocusRowID().get(), std::nullopt);
  EXPECT_EQ(navigation.destinationRowID(), "ttsVolume");

  executor.advance(1499ms);
  EXPECT_EQ(highlight(), "ttsVolume");
  executor.advance(1ms);
  EXPECT_EQ(highlight(), std::nullopt);
}

TEST_F(SettingsFocus, ANewerRequestOwnsTheHighlight) {
  show();
  navigation.select(Pane::speech, "ttsVolume");
  executor.runUntilIdle();
  executor.advance(1000ms);

  navigation.select(Pane::general, "logs");
  EXPECT_EQ(highlight(), std::nullopt) << "the first highlight ends at the second request";
  executor.runUntilIdle();
  EXPECT_EQ(highlight(), "logs");
  // The first pass would have ended here; it was cancelled and leaves the
  // second highlight its full time.
  executor.advance(1000ms);
  EXPECT_EQ(highlight(), "logs");
  executor.advance(499ms);
  EXPECT_EQ(highlight(), "logs");
  executor.advance(1ms);
  EXPECT_EQ(highlight(), std::nullopt);
}

TEST_F(SettingsFocus, RequestsWithoutARowOrTwiceForOneRow) {
  show();
  navigation.select(Pane::about, std::nullopt);
  executor.advance(2000ms);
  EXPECT_TRUE(scrolls.empty());
  EXPECT_EQ(highlight(), std::nullopt);

  // The same row twice is shown twice, without animation when motion is
  // reduced; the highlight lasts as long.
  reduceMotion = true;
  for (int i = 0; i < 2; ++i) {
    navigation.select(Pane::general, "logs");
    executor.runUntilIdle();
    executor.advance(1400ms);
    EXPECT_EQ(highlight(), "logs");
  }
  EXPECT_EQ(scrolls, (std::vector<std::pair<std::string, bool>>{{"logs", false}, {"logs", false}}));
  executor.advance(100ms);
  EXPECT_EQ(highlight(), std::nullopt);
}

TEST_F(SettingsFocus, ARowPendingBeforeThePaneAreaShowsIsTakenWhenItDoes) {
  navigation.select(Pane::recordsPrivacy, "calendar");
  executor.advance(5000ms);
  EXPECT_EQ(navigation.pendingFocusRowID().get(), "calendar");
  show();
  executor.runUntilIdle();
  EXPECT_EQ(highlight(), "calendar");
  executor.advance(1500ms);
  EXPECT_EQ(highlight(), std::nullopt);
}

}  // namespace
