#include "app/workbench/NativeInterfaceImages.h"

#include <gtest/gtest.h>

#include <string>

#include "character/render/RigImage.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {

namespace {

using testing::TemporaryFolder;

// A width × height PNG, transparent but for the listed opaque pixels.
std::string png(int width, int height, std::initializer_list<std::pair<int, int>> opaque) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
  for (auto [x, y] : opaque) {
    std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    pixel[0] = 200;
    pixel[3] = 255;
  }
  return render::encodePng(rgba.data(), width, height, false);
}

class NativeInterfaceImagesTest : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  NativeInterfaceImageCache cache;

  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    testing::writeFile(folder / name, bytes);
    return folder / name;
  }
};

TEST_F(NativeInterfaceImagesTest, UnreadableFilesGiveNothingAndAreNotKept) {
  const auto good = write("good.png", png(4, 4, {{1, 1}}));
  ASSERT_TRUE(cache.moodHead(good));
  for (const auto& file : {folder / "missing.png", write("broken.png", "not a png"), folder.path()}) {
    EXPECT_FALSE(cache.image(file)) << file;
    EXPECT_FALSE(cache.moodHead(file)) << file;
  }
  EXPECT_EQ(cache.imageCount(), 1u);
  EXPECT_EQ(cache.moodHeadCount(), 1u);
}

TEST_F(NativeInterfaceImagesTest, CropKeepsTheVisiblePartWithAMargin) {
  struct Case {
    const char* name;
    int width, height;
    std::initializer_list<std::pair<int, int>> opaque;
    int cropWidth, cropHeight;
  };
  const Case cases[] = {
      {"fully transparent", 20, 10, {}, 20, 10},
      {"one pixel in the corner", 20, 10, {{19, 9}}, 2, 2},
      {"one pixel at the origin", 20, 10, {{0, 0}}, 2, 2},
      // 50 × 20 visible: 3 columns and 1.2 rows of margin, outwards to whole pixels.
      {"a block in the middle", 100, 60, {{20, 20}, {69, 39}}, 56, 24},
      {"margin clipped at the edges", 52, 22, {{1, 1}, {50, 20}}, 52, 22},
  };
  for (const Case& c : cases) {
    const auto file = write(std::string(c.name) + ".png", png(c.width, c.height, c.opaque));
    const NativeInterfaceImageRef head = cache.moodHead(file);
    ASSERT_TRUE(head) << c.name;
    EXPECT_EQ(head->width, c.cropWidth) << c.name;
    EXPECT_EQ(head->height, c.cropHeight) << c.name;
  }
  // The corner pixel survives the cut, in its place at the crop's far corner.
  const NativeInterfaceImageRef corner = cache.moodHead(folder / "one pixel in the corner.png");
  EXPECT_EQ(corner->rgba[(1 * 2 + 1) * 4 + 3], 255);
  EXPECT_EQ(corner->rgba[3], 0);
}

TEST_F(NativeInterfaceImagesTest, TheSixtyFifthHeadEmptiesTheHeads) {
  const std::string bytes = png(3, 3, {{1, 1}});
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(cache.moodHead(write("head" + std::to_string(i) + ".png", bytes)));
  EXPECT_EQ(cache.moodHeadCount(), 64u);
  const auto last = write("head64.png", bytes);
  ASSERT_TRUE(cache.moodHead(last));
  EXPECT_EQ(cache.moodHeadCount(), 1u);
  // The images themselves stay within their own count limit.
  EXPECT_EQ(cache.imageCount(), 64u);
}

TEST_F(NativeInterfaceImagesTest, DotSegmentsShareOneEntry) {
  std::filesystem::create_directory(folder / "moods");
  const auto file = write("moods/happy.png", png(4, 4, {{2, 2}}));
  const NativeInterfaceImageRef first = cache.image(file);
  const NativeInterfaceImageRef second = cache.image(folder / "moods" / "." / ".." / "moods" / "happy.png");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(cache.moodHead(file), cache.moodHead(folder / "." / "moods/happy.png"));
  EXPECT_EQ(cache.imageCount(), 1u);
  EXPECT_EQ(cache.moodHeadCount(), 1u);
  EXPECT_EQ(cache.imageCost(), 4u * 4u * 4u);
}

TEST_F(NativeInterfaceImagesTest, CostLimitEvictsTheLeastRecentlyUsed) {
  // 1024 × 1024 costs 4 MiB: eight fill the 32 MiB.
  const std::string bytes = png(1024, 1024, {{0, 0}});
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 9; ++i) files.push_back(write("big" + std::to_string(i) + ".png", bytes));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(cache.image(files[i]));
  const NativeInterfaceImageRef kept = cache.image(files[0]);  // now the most recently used
  ASSERT_TRUE(cache.image(files[8]));
  EXPECT_EQ(cache.imageCount(), 8u);
  EXPECT_LE(cache.imageCost(), NativeInterfaceImageCache::costLimit);
  EXPECT_EQ(cache.image(files[0]), kept);
}

}  // namespace

}  // namespace kw
