#include "app/firstrun/NativeFirstRunPose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

using namespace NativeFirstRunPoses;

TEST(NativeFirstRunPoseTest, RawValuesImagesAndSteps) {
  struct Row {
    NativeFirstRunPose pose;
    const char* raw;
    const char* file;
    int step;
  };
  const std::vector<Row> rows = {
      {NativeFirstRunPose::meeting, "meeting", "brannock-onboard-arrive-transparent.png", 0},
      {NativeFirstRunPose::account, "account", "brannock-onboard-steam-pass-transparent.png", 1},
      {NativeFirstRunPose::settle, "settle", "brannock-onboard-connected-ready-transparent.png", 1},
      {NativeFirstRunPose::about, "about", "brannock-onboard-nod-ok-transparent.png", 2},
      {NativeFirstRunPose::recording, "recording", "brannock-onboard-organize-notes-transparent.png", 3},
      {NativeFirstRunPose::permission, "permission", "brannock-onboard-settings-wait-transparent.png", 3},
      {NativeFirstRunPose::done, "done", "brannock-onboard-settled-transparent.png", 4},
  };
  ASSERT_EQ(allCases.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].raw);
    EXPECT_EQ(allCases[i], rows[i].pose);
    EXPECT_EQ(rawValue(rows[i].pose), rows[i].raw);
    EXPECT_EQ(fromRawValue(rows[i].raw), rows[i].pose);
    EXPECT_EQ(imageName(rows[i].pose), rows[i].file);
    EXPECT_EQ(progressStep(rows[i].pose), rows[i].step);
  }
  for (const char* other : {"Meeting", "", "welcome", "done "}) EXPECT_EQ(fromRawValue(other), std::nullopt) << other;
}

TEST(NativeFirstRunPoseTest, EveryPoseDrawsTheHeadAtTheGivenSizeOnTheCentreLine) {
  for (double head : {40.0, 86.0}) {
    for (NativeFirstRunPose pose : allCases) {
      SCOPED_TRACE(std::string(rawValue(pose)));
      for (std::optional<double> aspect : {std::optional<double>(0.5), std::optional<double>()}) {
        const NativeFirstRunSprite sprite = NativeFirstRunSprite::make(pose, head, aspect);
        EXPECT_NEAR(sprite.height * headHeightRatio(pose), head, 1e-9);
        // Centred in its area and then shifted, the sprite puts the head's
        // centre on the area's centre line.
        const double headCentre = sprite.width * headCenterRatio(pose);
        EXPECT_NEAR(-sprite.width / 2 + sprite.shift + headCentre, 0, 1e-9);
        EXPECT_NEAR(sprite.x, -headCentre, 1e-9);
        EXPECT_EQ(sprite.y, -sprite.height);
      }
      // Without an image the area keeps its height, one wide per high.
      const NativeFirstRunSprite empty = NativeFirstRunSprite::make(pose, head, std::nullopt);
      EXPECT_EQ(empty.width, empty.height);
    }
  }
}

TEST(NativeFirstRunPoseTest, WorkedExampleOnAPage600Wide) {
  // Head size min(0.18 × 600, 86) = 86; a trimmed image twice as high as
  // wide. With the meeting picture's head at 0.559 of its height and its
  // centre at 0.499 of its width: 86 / 0.559 high, half that wide, and
  // shifted by the head's distance from the middle.
  const NativeFirstRunSprite sprite = NativeFirstRunSprite::make(NativeFirstRunPose::meeting, 86, 0.5);
  EXPECT_NEAR(sprite.height, 153.85, 0.05);
  EXPECT_NEAR(sprite.width, 76.92, 0.05);
  EXPECT_NEAR(sprite.shift, 0.08, 0.05);
  EXPECT_NEAR(sprite.shadowWidth, 0.84 * sprite.width, 1e-9);
}

}  // namespace
}  // namespace kw
