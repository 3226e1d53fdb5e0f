// kelwick-petview without a display, on the real bridge and the shipped
// character.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "character/render/RigImage.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"

namespace {

using kw::testing::TemporaryFolder;

int runToEnd(const std::vector<std::string>& arguments, std::vector<kw::JSONValue>* lines = nullptr) {
  kwtest::ProgramRun run(arguments);
  std::vector<kw::JSONValue> seen;
  run.lineWhere([](const kw::JSONValue&) { return false; }, 120000, &seen);
  if (lines != nullptr) *lines = seen;
  return run.wait(120000).value_or(-1);
}

TEST(PetViewProgram, FixedStepRunsDrawTheSameFrameEveryTime) {
  TemporaryFolder folder;
  const auto shot = [&](const char* name) {
    return std::vector<std::string>{KW_PETVIEW_PATH, "--offscreen", "--frames",   "300",
                                    "--fixed-step",  "0.0166667",   "--snapshot", (folder.path() / name).string()};
  };
  std::vector<kw::JSONValue> lines;
  ASSERT_EQ(runToEnd(shot("a.png"), &lines), 0);
  ASSERT_EQ(runToEnd(shot("b.png")), 0);
  const std::string a = kw::testing::readFile(folder / "a.png");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, kw::testing::readFile(folder / "b.png"));

  // Standard output is JSON lines only: the body events, then the stop.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().text("event", ""), "pet.rules");
  EXPECT_EQ(lines.back().text("event", ""), "petview.stopped");
  EXPECT_EQ(lines.back().number("frames", 0), 300);

  // The character stands upright: its hair (orange) lies in the upper
  // half of the picture, its shoes (white on opaque, at the bottom) below.
  const kw::render::RigImage image = kw::render::decodePng(a);
  double hairRows = 0, hairPixels = 0;
  int top = image.height, bottom = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
      if (p[3] < 255) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      if (p[0] > 180 && p[1] > 70 && p[1] < 170 && p[2] < 110) {
        hairRows += y;
        hairPixels += 1;
      }
    }
  }
  ASSERT_GT(hairPixels, 500);
  EXPECT_LT(hairRows / hairPixels, image.height / 2.0);
  EXPECT_LT(top, image.height / 4);
  EXPECT_GT(bottom, image.height * 3 / 4);
}

// The frame rate changes and each glance are debug-level events, printed
// only with --verbose.
TEST(PetViewProgram, DebugEventsOnlyWhenAsked) {
  const auto levels = [](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {KW_PETVIEW_PATH, "--offscreen", "--frames", "120", "--fixed-step", "0.05"});
    std::vector<kw::JSONValue> lines;
    EXPECT_EQ(runToEnd(arguments, &lines), 0);
    std::set<std::string> seen;
    for (const kw::JSONValue& line : lines) seen.insert(line.text("level", ""));
    return seen;
  };
  EXPECT_FALSE(levels({}).contains("debug"));
  EXPECT_TRUE(levels({"--verbose"}).contains("debug"));
}

TEST(PetViewProgram, RefusesBadArgumentsAndAMissingCharacter) {
  EXPECT_EQ(runToEnd({KW_PETVIEW_PATH, "--fps", "fast"}), 2);
  EXPECT_EQ(runToEnd({KW_PETVIEW_PATH, "--offscreen"}), 2);  // nothing would end it
  TemporaryFolder empty;
  EXPECT_EQ(runToEnd({KW_PETVIEW_PATH, "--offscreen", "--frames", "1", "--presentation", empty.path().string()}), 1);
}

}  // namespace
