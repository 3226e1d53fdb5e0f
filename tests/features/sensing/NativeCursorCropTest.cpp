#include "features/sensing/NativeCursorCrop.h"

#include <gtest/gtest.h>

namespace {

using kw::platform::ScreenRect;

double uniform(std::int64_t, std::int64_t) { return 128; }

TEST(NativeCursorCrop, WindowAroundThePointerOnAPlainScreen) {
  struct Case {
    const char* name;
    std::int64_t width, height;
    ScreenRect bounds;
    NativePoint cursor;
    std::optional<NativePixelRect> region;
  };
  const Case cases[] = {
      {"small display is used whole", 1000, 750, {0, 0, 1000, 750}, {500, 300}, std::nullopt},
      {"scale 2, centred", 2880, 1800, {0, 0, 1440, 900}, {720, 450}, NativePixelRect{440, 150, 2000, 1500}},
      {"left border", 2880, 1800, {0, 0, 1440, 900}, {0, 450}, NativePixelRect{0, 150, 2000, 1500}},
      {"far right", 2880, 1800, {0, 0, 1440, 900}, {1440, 900}, NativePixelRect{880, 300, 2000, 1500}},
      {"display off the origin", 1920, 1080, {1920, 0, 1920, 1080}, {1920 + 960, 540},
       NativePixelRect{460, 165, 1000, 750}},
      {"narrow but tall", 800, 1200, {0, 0, 800, 1200}, {400, 0}, NativePixelRect{0, 0, 800, 750}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeCursorCrop::region(c.width, c.height, c.bounds, c.cursor, uniform), c.region) << c.name;
  }
}

// A dark area left of column `edge`, and right of it a checkerboard of
// 23-pixel cells in two close greys: detail enough to read, no edges.
struct Screen {
  std::int64_t edge;
  std::optional<std::int64_t> secondEdge;
  double operator()(std::int64_t x, std::int64_t y) const {
    if (x < edge) return 0;
    if (secondEdge && x >= *secondEdge) return 0;
    return 200 + 20 * (((x / 23) + (y / 23)) % 2);
  }
};

TEST(NativeCursorCrop, SnapsToAnEdgeLeftOfThePointer) {
  const ScreenRect bounds{0, 0, 1920, 1080};
  // The edge at 860, 100 pixels left of the pointer: the region starts 8
  // pixels right of it.
  EXPECT_EQ(NativeCursorCrop::region(1920, 1080, bounds, {960, 540}, Screen{860, std::nullopt}),
            (NativePixelRect{868, 165, 1000, 750}));
  // Edges so close on both sides that the span between them is below the
  // minimum: the whole width is allowed again.
  EXPECT_EQ(NativeCursorCrop::region(1920, 1080, bounds, {960, 540}, Screen{860, 1100}),
            (NativePixelRect{460, 165, 1000, 750}));
  // An edge within 32 pixels of the pointer is not looked at.
  EXPECT_EQ(NativeCursorCrop::region(1920, 1080, bounds, {960, 540}, Screen{940, std::nullopt}),
            (NativePixelRect{460, 165, 1000, 750}));
}

TEST(NativeCursorCrop, PlainFittedRegionFallsBackToTheInitialWindow) {
  // An edge, but nothing to read on its right: the snapped rectangle is
  // dropped for the window around the pointer.
  const auto flat = [](std::int64_t x, std::int64_t) { return x < 860 ? 0.0 : 200.0; };
  EXPECT_EQ(NativeCursorCrop::region(1920, 1080, {0, 0, 1920, 1080}, {960, 540}, flat),
            (NativePixelRect{460, 165, 1000, 750}));
}

}  // namespace
