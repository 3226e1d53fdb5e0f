#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "app/firstrun/NativeFirstRunPose.h"
#include "character/render/RigImage.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BrannockTools, TheGeneratorWritesTheSameFilesEveryTime) {
  kw::testing::TemporaryFolder folder;
  for (const char* name : {"a", "b"}) {
    ASSERT_EQ(run(std::string("'") + KW_BRANNOCK + "' '" + (folder / name).string() + "'"), 0);
  }
  int files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / "a")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const fs::path twin = folder / "b" / fs::relative(entry.path(), folder / "a");
    EXPECT_EQ(kw::testing::readFile(entry.path()), kw::testing::readFile(twin)) << entry.path();
  }
  EXPECT_EQ(files, 5);
  // And the same as the presentation folder the build made.
  EXPECT_EQ(kw::testing::readFile(folder / "a/tolvar.rig3"),
            kw::testing::readFile(fs::path(KW_PRESENTATION_DIR) / "models/tolvar/tolvar.rig3"));
}

TEST(BrannockTools, SnapshotsHaveTransparentCorners) {
  kw::testing::TemporaryFolder folder;
  const fs::path png = folder / "brannock.png";
  ASSERT_EQ(run(std::string("'") + KW_BRANNOCK_SNAPSHOT + "' --presentation '" + KW_PRESENTATION_DIR + "' --out '" +
                png.string() + "' --width 120 --height 180 > /dev/null"),
            0);
  const kw::render::RigImage image = kw::render::decodePng(kw::testing::readFile(png));
  ASSERT_EQ(image.width, 120);
  ASSERT_EQ(image.height, 180);
  const auto alpha = [&](int x, int y) { return image.rgba[(static_cast<std::size_t>(y) * 120 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {119, 0}, {0, 179}, {119, 179}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(60, 90), 255);
  EXPECT_NE(run(std::string("'") + KW_BRANNOCK_SNAPSHOT + "' --out > /dev/null 2>&1"), 0);
}

// Standard output is the tool's own: nothing the model core prints while
// loading lands there, whichever picture is asked for.
TEST(BrannockTools, SnapshotsKeepStandardOutputClean) {
  kw::testing::TemporaryFolder folder;
  for (const char* what : {"--out", "--mood-sheet"}) {
    SCOPED_TRACE(what);
    const fs::path png = folder / "picture.png", output = folder / "stdout.txt";
    ASSERT_EQ(run(std::string("'") + KW_BRANNOCK_SNAPSHOT + "' --presentation '" + KW_PRESENTATION_DIR + "' " + what +
                  " '" + png.string() + "' --width 60 --height 90 > '" + output.string() + "' 2> /dev/null"),
              0);
    EXPECT_EQ(kw::testing::readFile(output), "");
    EXPECT_TRUE(fs::is_regular_file(png));
  }
}

// The mood sheet: a card 200 pixels tall for every mood of the rules, ten
// to a row, each with its name written under the figure.
TEST(BrannockTools, TheMoodSheetHasANamedCardForEveryMood) {
  kw::testing::TemporaryFolder folder;
  const fs::path png = folder / "moods.png";
  ASSERT_EQ(run(std::string("'") + KW_BRANNOCK_SNAPSHOT + "' --presentation '" + KW_PRESENTATION_DIR +
                "' --mood-sheet '" + png.string() + "' > /dev/null 2>&1"),
            0);
  const kw::JSONValue body =
      kw::parseJSON(kw::testing::readFile(fs::path(KW_PRESENTATION_DIR) / "pet-body/pet-body.json"));
  const std::size_t moods = body.list("moods").size();
  const kw::render::RigImage image = kw::render::decodePng(kw::testing::readFile(png));
  EXPECT_EQ(image.width, 160 * 10);
  EXPECT_EQ(image.height, 224 * static_cast<int>((moods + 9) / 10));
  std::set<std::string> cards;
  for (std::size_t i = 0; i < moods; ++i) {
    const int left = static_cast<int>(i % 10) * 160, top = static_cast<int>(i / 10) * 224;
    std::string figure;
    int ink = 0;
    for (int y = top; y < top + 224; ++y) {
      for (int x = left; x < left + 160; ++x) {
        const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
        if (y < top + 200) figure.append(reinterpret_cast<const char*>(p), 4);
        // The label's ink, under the figure.
        if (y >= top + 200 && p[0] < 100) ++ink;
      }
    }
    EXPECT_GT(ink, 40) << i;
    cards.insert(figure);
  }
  // No two moods look the same.
  EXPECT_EQ(cards.size(), moods);
}

// The heads the chat page shows beside the character's replies, staged by
// the build: each a square picture with a clear margin all round and the
// face filling its middle, and the moods told apart.
TEST(BrannockTools, TheBuildStagesAPaddedHeadForEveryMood) {
  const fs::path folder = fs::path(KW_PRESENTATION_DIR) / "images/brannock-sprites/mood-heads";
  std::map<std::string, std::string> pixels;
  for (const char* mood :
       {"neutral", "warm", "content", "playful", "excited", "affectionate", "clingy", "proud", "tired", "guarded",
        "anxious", "melancholy", "sulking", "hurt", "angry", "curious", "thoughtful", "observing"}) {
    SCOPED_TRACE(mood);
    const fs::path png = folder / (std::string(mood) + ".png");
    ASSERT_TRUE(fs::is_regular_file(png));
    const kw::render::RigImage image = kw::render::decodePng(kw::testing::readFile(png));
    ASSERT_EQ(image.width, 128);
    ASSERT_EQ(image.height, 128);
    const auto alpha = [&](int x, int y) { return image.rgba[(static_cast<std::size_t>(y) * 128 + x) * 4 + 3]; };
    int margin = 0, face = 0;
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        const bool edge = x < 12 || y < 12 || x >= 116 || y >= 116;
        const bool middle = x >= 40 && x < 88 && y >= 32 && y < 80;
        if (edge && alpha(x, y) != 0) ++margin;
        if (middle && alpha(x, y) == 255) ++face;
      }
    }
    EXPECT_EQ(margin, 0);
    EXPECT_GT(face, 48 * 48 * 9 / 10);
    pixels[mood] = std::string(image.rgba.begin(), image.rgba.end());
  }
  EXPECT_NE(pixels["neutral"], pixels["angry"]);
  EXPECT_NE(pixels["sulking"], pixels["hurt"]);
}

// The first-run pictures: the head's share of the trimmed picture's height
// and the head's centre across its width, as the first-run pages place the
// character by them. Measured afresh from the staged files, so a redrawn
// pose that moves the head fails here until the constants follow it.
TEST(BrannockTools, TheFirstRunPicturesKeepTheirHeadProportions) {
  const fs::path folder = fs::path(KW_PRESENTATION_DIR) / "images/brannock-sprites/onboarding";
  std::set<std::string> pixels;
  for (const kw::NativeFirstRunPose pose : kw::NativeFirstRunPoses::allCases) {
    const std::string file = kw::NativeFirstRunPoses::imageName(pose);
    SCOPED_TRACE(file);
    const std::string suffix = "-transparent.png";
    ASSERT_TRUE(file.ends_with(suffix));
    const std::string stem = file.substr(0, file.size() - suffix.size());
    const kw::render::RigImage image = kw::render::decodePng(kw::testing::readFile(folder / file));
    const kw::JSONValue box = kw::parseJSON(kw::testing::readFile(folder / (stem + "-head.json")));
    ASSERT_NE(box.find("head"), nullptr);
    const kw::JSONValue& head = *box.find("head");
    const double hx = head.number("x", -1), hy = head.number("y", -1), hw = head.number("width", 0),
                 hh = head.number("height", 0);
    ASSERT_GE(hx, 0);
    ASSERT_GE(hy, 0);
    ASSERT_LE(hx + hw, image.width);
    ASSERT_LE(hy + hh, image.height);
    // The trim the app applies: rows and columns with an alpha of 9 or more.
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 4 + 3] < 9) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
    ASSERT_GE(x1, 0);
    const double width = x1 - x0 + 1, height = y1 - y0 + 1;
    // The head lies inside the trimmed picture and is a good part of it.
    EXPECT_GE(hx, x0);
    EXPECT_GE(hy, y0);
    EXPECT_LE(hx + hw, x1 + 1);
    const double headHeight = hh / height, headCenter = (hx + hw / 2 - x0) / width;
    EXPECT_NEAR(headHeight, kw::NativeFirstRunPoses::headHeightRatio(pose), 0.01);
    EXPECT_NEAR(headCenter, kw::NativeFirstRunPoses::headCenterRatio(pose), 0.01);
    pixels.insert(std::string(image.rgba.begin(), image.rgba.end()));
  }
  // Seven poses, not one picture seven times.
  EXPECT_EQ(pixels.size(), 7u);
}

}  // namespace
