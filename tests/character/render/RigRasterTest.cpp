#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "character/render/RigRaster.h"

namespace {

using namespace kw::render;

RigTexture solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  RigImage image;
  image.width = image.height = 1;
  image.rgba = {r, g, b, a};
  return RigTexture::fromImage(image);
}

std::uint8_t alphaOf(std::uint32_t bgra) { return static_cast<std::uint8_t>(bgra >> 24); }

struct Quad {
  std::vector<RasterVertex> vertices;
  std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
  Quad(float x0, float y0, float x1, float y1)
      : vertices{{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x1, y1, 1, 0}, {x0, y1, 0, 0}} {}
};

void draw(RasterTarget& t, const std::vector<RasterVertex>& v, const std::vector<std::uint16_t>& i,
          const RasterPaint& paint) {
  rasterTriangles(t, v.data(), static_cast<int>(v.size()), i.data(), static_cast<int>(i.size()), paint);
}

// Triangles that share edges, at fractional positions, each half
// transparent: a sample drawn twice would read more than half, a sample
// left out between them would read nothing.
TEST(RigRaster, SharedEdgesCoverEachSampleOnce) {
  const RigTexture half = solid(128, 128, 128, 128);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> jitter(-0.49f, 0.49f);
  // A 6 × 5 grid of jittered points split into triangles both ways round.
  std::vector<RasterVertex> v;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 6; ++c) {
      const bool border = r == 0 || r == 4 || c == 0 || c == 5;
      v.push_back({4.0f + 8.0f * c + (border ? 0 : jitter(random) * 4),
                   3.0f + 8.0f * r + (border ? 0 : jitter(random) * 4), 0.5f, 0.5f});
    }
  }
  std::vector<std::uint16_t> i;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 5; ++c) {
      const std::uint16_t a = static_cast<std::uint16_t>(r * 6 + c), b = a + 1, d = a + 6, e = a + 7;
      if ((r + c) % 2 == 0) {
        i.insert(i.end(), {a, b, e, a, e, d});
      } else {
        i.insert(i.end(), {a, d, b, b, d, e});  // the other winding and diagonal
      }
    }
  }
  RasterTarget t;
  ASSERT_TRUE(t.resize(48, 40));
  RasterPaint paint;
  paint.texture = &half;
  draw(t, v, i, paint);
  int inside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 48; ++x) {
      for (int s = 0; s < 2; ++s) {
        const std::uint8_t a = alphaOf(t.samples[2 * (static_cast<std::size_t>(y) * 48 + x) + s]);
        const float sx = x + (s == 0 ? 0.25f : 0.75f), sy = y + (s == 0 ? 0.25f : 0.75f);
        const bool interior = sx > 4 && sx < 44 && sy > 3 && sy < 35;
        if (interior) {
          ++inside;
          EXPECT_EQ(a, 128) << x << "," << y << " sample " << s;
        } else {
          EXPECT_EQ(a, 0) << x << "," << y << " sample " << s;
        }
      }
    }
  }
  EXPECT_GT(inside, 2000);
}

TEST(RigRaster, ResolvesTwoSamplesIntoOnePixel) {
  const RigTexture white = solid(255, 255, 255, 255);
  RasterTarget t;
  ASSERT_TRUE(t.resize(4, 4));
  RasterPaint paint;
  paint.texture = &white;
  // An edge at x = 1.5 passes between the two samples of column 1 (at
  // x 1.25 and 1.75).
  const Quad q(0, 0, 1.5f, 4);
  draw(t, q.vertices, q.indices, paint);
  t.resolve();
  EXPECT_EQ(alphaOf(t.pixels[2 * 4 + 0]), 255);
  EXPECT_EQ(alphaOf(t.pixels[2 * 4 + 1]), 127);
  EXPECT_EQ(alphaOf(t.pixels[2 * 4 + 2]), 0);
  // Clearing forgets only what was drawn, and the next resolve empties it.
  t.clear();
  t.resolve();
  for (std::uint32_t p : t.pixels) EXPECT_EQ(p, 0u);
}

// A resized target and mask read as empty whatever they held before, at
// the same size, a smaller one (which fits the old buffer) and a larger one.
TEST(RigRaster, ResizedBuffersReadAsEmpty) {
  const RigTexture white = solid(255, 255, 255, 255);
  for (const auto& [w, h] : {std::pair{24, 20}, std::pair{8, 6}, std::pair{40, 32}}) {
    RasterTarget t;
    RasterMask mask;
    ASSERT_TRUE(t.resize(24, 20));
    ASSERT_TRUE(mask.resize(24, 20));
    const Quad all(-1, -1, 50, 50);
    RasterPaint paint;
    paint.texture = &white;
    draw(t, all.vertices, all.indices, paint);
    rasterMask(mask, all.vertices.data(), 4, all.indices.data(), 6, &white);
    t.resolve();
    ASSERT_EQ(alphaOf(t.pixels[0]), 255);
    ASSERT_EQ(mask.samples[0], 255);

    ASSERT_TRUE(t.resize(w, h));
    ASSERT_TRUE(mask.resize(w, h));
    ASSERT_EQ(t.samples.size(), 2u * w * h);
    ASSERT_EQ(t.pixels.size(), static_cast<std::size_t>(w) * h);
    EXPECT_TRUE(std::all_of(t.samples.begin(), t.samples.end(), [](std::uint32_t v) { return v == 0; })) << w;
    EXPECT_TRUE(std::all_of(t.pixels.begin(), t.pixels.end(), [](std::uint32_t v) { return v == 0; })) << w;
    EXPECT_TRUE(std::all_of(mask.samples.begin(), mask.samples.end(), [](std::uint8_t v) { return v == 0; })) << w;
    // A corner drawn and resolved: the rest stays empty.
    const Quad corner(0, 0, 2, 2);
    draw(t, corner.vertices, corner.indices, paint);
    t.resolve();
    EXPECT_EQ(alphaOf(t.pixels[0]), 255);
    EXPECT_EQ(t.pixels.back(), 0u) << w;
  }
}

TEST(RigRaster, SkipsNonFiniteTrianglesAndClipsFarOnes) {
  const RigTexture white = solid(255, 255, 255, 255);
  RasterTarget t;
  ASSERT_TRUE(t.resize(16, 16));
  RasterPaint paint;
  paint.texture = &white;
  const float nan = std::nanf("");
  draw(t, {{0, 0, 0, 0}, {16, 0, 0, 0}, {nan, 16, 0, 0}, {0, 0, 0, nan}}, {0, 1, 2, 0, 1, 3}, paint);
  t.resolve();
  for (std::uint32_t p : t.pixels) EXPECT_EQ(p, 0u);
  EXPECT_TRUE(t.drawn.empty());

  // Corners a million pixels away: clipped, and the whole target covered.
  draw(t, {{-1e6f, -1e6f, 0, 0}, {3e6f, -1e6f, 0, 0}, {-1e6f, 3e6f, 0, 0}}, {0, 1, 2}, paint);
  t.resolve();
  for (std::uint32_t p : t.pixels) EXPECT_EQ(alphaOf(p), 255);
  // Indices beyond the vertices are skipped too.
  draw(t, {{0, 0, 0, 0}}, {0, 0, 7}, paint);
}

struct BlendCase {
  BlendMode mode;
  std::uint32_t dst, expected;  // BGRA
};

TEST(RigRaster, BlendsPremultipliedColour) {
  // Source: red at alpha 128 (premultiplied: 128, 0, 0, 128).
  const RigTexture red = solid(128, 0, 0, 128);
  const BlendCase cases[] = {
      {BlendMode::normal, 0xFF0000FFu, 0xFF80007Fu},    // over opaque blue
      {BlendMode::normal, 0x00000000u, 0x80800000u},    // over nothing
      {BlendMode::additive, 0xFF0000FFu, 0xFF8000FFu},  // adds light
      {BlendMode::additive, 0x00000000u, 0x80800000u},
      {BlendMode::multiplicative, 0xFF808080u, 0xFF804040u},  // darkens, alpha kept
  };
  for (const BlendCase& c : cases) {
    RasterTarget t;
    ASSERT_TRUE(t.resize(2, 2));
    std::fill(t.samples.begin(), t.samples.end(), c.dst);
    t.drawn = {0, 0, 2, 2};
    RasterPaint paint;
    paint.texture = &red;
    paint.blend = c.mode;
    const Quad q(0, 0, 2, 2);
    draw(t, q.vertices, q.indices, paint);
    EXPECT_EQ(t.samples[0], c.expected) << static_cast<int>(c.mode) << " over " << std::hex << c.dst;
  }
}

TEST(RigRaster, AppliesMultiplyScreenAndOpacity) {
  const RigTexture grey = solid(128, 128, 128, 255);
  RasterTarget t;
  ASSERT_TRUE(t.resize(2, 2));
  RasterPaint paint;
  paint.texture = &grey;
  paint.multiply[0] = 0.5f;  // red halved
  paint.screen[2] = 1.0f;    // blue screened to white
  paint.opacity = 0.5f;
  const Quad q(0, 0, 2, 2);
  draw(t, q.vertices, q.indices, paint);
  const std::uint32_t p = t.samples[0];
  EXPECT_EQ(p >> 24, 128u);          // alpha × opacity
  EXPECT_EQ((p >> 16) & 0xFF, 32u);  // red 128 × 0.5 × 0.5
  EXPECT_EQ((p >> 8) & 0xFF, 64u);   // green × 0.5
  EXPECT_EQ(p & 0xFF, 128u);         // blue 255 × 0.5
}

TEST(RigRaster, MasksLimitAndInvertedMasksExclude) {
  const RigTexture white = solid(255, 255, 255, 255);
  RasterMask mask;
  ASSERT_TRUE(mask.resize(8, 8));
  const Quad left(0, 0, 4, 8);
  rasterMask(mask, left.vertices.data(), 4, left.indices.data(), 6, &white);
  for (const bool inverted : {false, true}) {
    RasterTarget t;
    ASSERT_TRUE(t.resize(8, 8));
    RasterPaint paint;
    paint.texture = &white;
    paint.mask = &mask;
    paint.invertMask = inverted;
    const Quad all(0, 0, 8, 8);
    draw(t, all.vertices, all.indices, paint);
    t.resolve();
    EXPECT_EQ(alphaOf(t.pixels[2]), inverted ? 0 : 255);
    EXPECT_EQ(alphaOf(t.pixels[6]), inverted ? 255 : 0);
  }
}

TEST(RigRaster, MinifiedTexturesSampleTheirMipChain) {
  // A 64 × 64 black and white checkerboard of single texels.
  RigImage image;
  image.width = image.height = 64;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
      image.rgba.insert(image.rgba.end(), {v, v, v, 255});
    }
  }
  const RigTexture checker = RigTexture::fromImage(image);
  ASSERT_EQ(checker.levels.size(), 7u);
  EXPECT_EQ(checker.levels[1].texels[0], 0xFF808080u);
  RasterTarget t;
  ASSERT_TRUE(t.resize(8, 8));
  RasterPaint paint;
  paint.texture = &checker;
  const Quad q(0, 0, 8, 8);
  draw(t, q.vertices, q.indices, paint);
  t.resolve();
  // Eight texels to a pixel: the averaged level shows grey, not stripes.
  for (std::uint32_t p : t.pixels) EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 2);
}

// Texture coordinates beyond the texture repeat its edge texels: the
// corners of a quad drawn from -1 to 2 show the corner texels exactly, on
// every instruction set and for textures one, two and three texels wide
// (the right edge must not reach into the next row or past the last one).
TEST(RigRaster, ClampedTexelsRepeatTheEdges) {
  for (const RasterPath path : {RasterPath::baseline, RasterPath::avx2}) {
    if (!rasterPathAvailable(path)) continue;
    setRasterPath(path);
    for (const int width : {1, 2, 3}) {
      // Two rows of opaque texels, each of its own colour.
      RigImage image;
      image.width = width;
      image.height = 2;
      for (int i = 0; i < 2 * width; ++i) {
        image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(40 * i + 20),
                                             static_cast<std::uint8_t>(200 - 30 * i), 90, 255});
      }
      const RigTexture texture = RigTexture::fromImage(image);
      const auto texel = [&](int x, int y) { return texture.levels[0].texels[static_cast<std::size_t>(y * width + x)]; };
      RasterTarget t;
      ASSERT_TRUE(t.resize(30, 30));
      RasterPaint paint;
      paint.texture = &texture;
      // v = 1 is the top row: v = 2 lies above it.
      const std::vector<RasterVertex> v = {{0, 0, -1, 2}, {30, 0, 2, 2}, {30, 30, 2, -1}, {0, 30, -1, -1}};
      draw(t, v, {0, 1, 2, 0, 2, 3}, paint);
      t.resolve();
      const auto at = [&](int x, int y) { return t.pixels[static_cast<std::size_t>(y * 30 + x)]; };
      SCOPED_TRACE(::testing::Message() << "width " << width << ", path " << static_cast<int>(path));
      EXPECT_EQ(at(0, 0), texel(0, 0));
      EXPECT_EQ(at(29, 0), texel(width - 1, 0));
      EXPECT_EQ(at(0, 29), texel(0, 1));
      EXPECT_EQ(at(29, 29), texel(width - 1, 1));
    }
  }
  setRasterPath(RasterPath::automatic);
}

// A texture of random premultiplied texels; `alphas` picks each alpha.
template <class Alpha>
RigTexture randomTexture(int width, int height, std::mt19937& random, Alpha&& alphas) {
  RigImage image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i) {
    const std::uint8_t a = alphas(random);
    image.rgba.insert(image.rgba.end(),
                      {static_cast<std::uint8_t>(random() % (a + 1)), static_cast<std::uint8_t>(random() % (a + 1)),
                       static_cast<std::uint8_t>(random() % (a + 1)), a});
  }
  return RigTexture::fromImage(image);
}

// Random scenes drawn on every instruction set. The cases reach the
// different ways a triangle is drawn: small triangles of every paint, the
// long rows of large ones, runs of opaque and empty texels, and rows that
// end at the last sample of the target.
TEST(RigRaster, EveryInstructionSetWritesTheSameBytes) {
  if (!rasterPathAvailable(RasterPath::avx2)) GTEST_SKIP() << "only one path on this processor";
  struct Scene {
    const char* name;
    int width, height;
    float from, to;      // corner coordinates
    bool opaqueOrEmpty;  // texels fully opaque or fully transparent, in patches
  };
  const Scene scenes[] = {
      {"small", 64, 48, -10, 70, false},
      {"large", 700, 420, -300, 1000, true},
      {"corner", 40, 30, 20, 45, true},
  };
  for (const Scene& scene : scenes) {
    std::mt19937 random(11);
    const RigTexture texture =
        scene.opaqueOrEmpty
            ? randomTexture(13, 7, random, [](std::mt19937& r) { return std::uint8_t(r() % 4 == 0 ? 0 : 255); })
            : randomTexture(13, 7, random, [](std::mt19937& r) { return std::uint8_t(r() % 256); });
    const auto render = [&](RasterPath path) {
      setRasterPath(path);
      RasterTarget t;
      t.resize(scene.width, scene.height);
      RasterMask mask;
      mask.resize(scene.width, scene.height);
      std::mt19937 pick(2);
      std::uniform_real_distribution<float> coordinate(scene.from, scene.to), uv(-0.2f, 1.2f);
      for (int n = 0; n < 60; ++n) {
        std::vector<RasterVertex> v(3);
        for (RasterVertex& p : v) p = {coordinate(pick), coordinate(pick), uv(pick), uv(pick)};
        RasterPaint paint;
        paint.texture = &texture;
        paint.opacity = static_cast<float>(pick() % 100) / 99;
        paint.multiply[n % 3] = 0.7f;
        paint.screen[(n + 1) % 3] = 0.3f;
        paint.blend = static_cast<BlendMode>(n % 3);
        if (n % 7 == 0) rasterMask(mask, v.data(), 3, std::vector<std::uint16_t>{0, 1, 2}.data(), 3, &texture);
        if (n % 5 == 0) {
          paint.mask = &mask;
          paint.invertMask = n % 2 == 0;
        }
        if (n % 4 == 3 || (scene.opaqueOrEmpty && n % 2 == 1)) {
          // Plain, unmasked and inside the texture: the runs of eight.
          paint = RasterPaint();
          paint.texture = &texture;
          for (RasterVertex& p : v) {
            p.u = 0.1f + 0.8f * (p.u + 0.2f) / 1.4f;
            p.v = 0.1f + 0.8f * (p.v + 0.2f) / 1.4f;
          }
        }
        draw(t, v, {0, 1, 2}, paint);
      }
      t.resolve();
      return std::make_pair(t.pixels, mask.samples);
    };
    const auto [baseline, baselineMask] = render(RasterPath::baseline);
    const auto [avx2, avx2Mask] = render(RasterPath::avx2);
    setRasterPath(RasterPath::automatic);
    EXPECT_EQ(baseline, avx2) << scene.name;
    EXPECT_TRUE(baselineMask == avx2Mask) << scene.name;
    EXPECT_NE(std::count(baseline.begin(), baseline.end(), 0u), static_cast<long>(baseline.size())) << scene.name;
  }
}

}  // namespace
