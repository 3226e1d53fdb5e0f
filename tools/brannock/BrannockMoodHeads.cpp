#include "tools/brannock/BrannockMoodHeads.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kw::brannock {

render::RigImage moodHead(Stage& stage, std::string_view mood, int size) {
  // The portrait framing of the contact sheet: the character drawn larger
  // than the picture, its head and shoulders kept. A margin of a tenth on
  // each side keeps the ears and cheeks clear of a round frame.
  const int margin = size / 10;
  const int inner = size - 2 * margin;
  const std::size_t n = static_cast<std::size_t>(inner);
  const std::vector<std::uint8_t> drawn = stage.draw(stage.mood(std::string(mood)), inner, inner * 2, 1.15);
  const std::size_t top = 38 * n / 200;
  render::RigImage head;
  head.width = head.height = size;
  head.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
  const std::size_t stride = static_cast<std::size_t>(size) * 4;
  for (std::size_t y = 0; y < n; ++y) {
    const std::uint8_t* from = &drawn[(y + top) * n * 4];
    std::uint8_t* to =
        &head.rgba[(y + static_cast<std::size_t>(margin)) * stride + static_cast<std::size_t>(margin) * 4];
    std::copy_n(from, n * 4, to);
  }
  return head;
}

void writeMoodHeads(Stage& stage, const std::filesystem::path& folder, int size) {
  std::filesystem::create_directories(folder);
  for (std::string_view mood : kMoodHeads) {
    const render::RigImage head = moodHead(stage, mood, size);
    const std::string png = render::encodePng(head.rgba.data(), head.width, head.height, true);
    const std::filesystem::path path = folder / (std::string(mood) + ".png");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out) throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace kw::brannock
