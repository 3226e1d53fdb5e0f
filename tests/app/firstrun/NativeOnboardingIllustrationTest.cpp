#include "app/firstrun/NativeOnboardingIllustration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/render/RigImage.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using testing::TemporaryFolder;

struct Pixel {
  int x, y;
  std::uint8_t alpha;
};

std::string png(int width, int height, std::initializer_list<Pixel> pixels) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
  for (const Pixel& p : pixels) {
    std::uint8_t* at = &rgba[(static_cast<std::size_t>(p.y) * width + p.x) * 4];
    at[0] = 255;
    at[3] = p.alpha;
  }
  return render::encodePng(rgba.data(), width, height, false);
}

class NativeOnboardingIllustrationTest : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  NativeOnboardingImageCache cache;

  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    testing::writeFile(folder / name, bytes);
    return folder / name;
  }
};

TEST_F(NativeOnboardingIllustrationTest, TrimsToPixelsOfAlphaNineOrMore) {
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
  };
  const std::vector<Case> cases = {
      {"one visible pixel among faint ones",
       png(40, 40, {{10, 20, 9}, {9, 20, 8}, {11, 20, 8}, {10, 19, 8}, {10, 21, 8}, {0, 0, 8}, {39, 39, 8}}), 1, 1},
      {"a box from (3, 4) to (7, 5)", png(12, 12, {{3, 5, 255}, {7, 4, 40}}), 5, 2},
      {"fully transparent stays whole", png(6, 3, {}), 6, 3},
      {"nothing but alpha 8 stays whole", png(6, 3, {{2, 2, 8}}), 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NativeOnboardingImageRef image = cache.illustration(write(std::string(c.name) + ".png", c.bytes));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->rgba.size(), static_cast<std::size_t>(c.width) * c.height * 4);
  }
  // The crop keeps the pixels themselves.
  NativeOnboardingImageRef single = cache.illustration(folder / "one visible pixel among faint ones.png");
  EXPECT_EQ(single->rgba[3], 9);
}

TEST_F(NativeOnboardingIllustrationTest, KeepsTwelveImagesByCanonicalPathAndNothingUnreadable) {
  const auto first = write("a.png", png(4, 4, {{1, 1, 255}}));
  NativeOnboardingImageRef image = cache.illustration(first);
  ASSERT_TRUE(image);
  // Another spelling of the same file is the same entry.
  std::filesystem::create_directory(folder / "sub");
  EXPECT_EQ(cache.illustration(folder / "sub" / ".." / "." / "a.png"), image);
  EXPECT_EQ(cache.count(), 1u);

  EXPECT_EQ(cache.illustration(folder / "missing.png"), nullptr);
  EXPECT_EQ(cache.illustration(write("broken.png", "not a png")), nullptr);
  EXPECT_EQ(cache.count(), 1u);

  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(cache.illustration(write("p" + std::to_string(i) + ".png", png(2, 2, {{0, 0, 255}}))));
  }
  EXPECT_EQ(cache.count(), NativeOnboardingImageCache::countLimit);
  // The oldest went first: reading it again decodes a new image.
  EXPECT_NE(cache.illustration(first), image);
}

}  // namespace
}  // namespace kw
