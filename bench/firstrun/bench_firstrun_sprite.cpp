#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "app/firstrun/NativeOnboardingIllustration.h"
#include "character/render/RigImage.h"

namespace {

// A 1024 × 1024 sprite shaped like the staged ones: a figure in the middle
// with a faint halo (alpha below 9) around it and wide transparent margins.
kw::NativeOnboardingImage sprite() {
  constexpr int side = 1024;
  kw::NativeOnboardingImage image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0)};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int dx = x - 512, dy = y - 560;
      const int distance = dx * dx / 2 + dy * dy;
      std::uint8_t alpha = 0;
      if (distance < 300 * 300) {
        alpha = 255;
      } else if (distance < 330 * 330) {
        alpha = 6;
      }
      std::uint8_t* pixel = &image.rgba[(std::size_t(y) * side + x) * 4];
      pixel[0] = pixel[1] = pixel[2] = alpha / 2;
      pixel[3] = alpha;
    }
  }
  return image;
}

void BM_TrimSprite1024(benchmark::State& state) {
  const kw::NativeOnboardingImage image = sprite();
  for (auto _ : state) {
    kw::NativeOnboardingImage trimmed = kw::trimTransparentMargin(image);
    benchmark::DoNotOptimize(trimmed.rgba.data());
  }
}
BENCHMARK(BM_TrimSprite1024)->Unit(benchmark::kMillisecond);

// What a page pays the first time it shows a pose: read, decode and trim.
void BM_LoadSprite1024(benchmark::State& state) {
  const kw::NativeOnboardingImage image = sprite();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kw-bench-sprite-" + std::to_string(::getpid()) + ".png");
  std::ofstream(file, std::ios::binary) << kw::render::encodePng(image.rgba.data(), image.width, image.height, true);
  for (auto _ : state) {
    kw::NativeOnboardingImageCache cache;
    benchmark::DoNotOptimize(cache.illustration(file).get());
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_LoadSprite1024)->Unit(benchmark::kMillisecond);

}  // namespace
