#include "tools/brannock/BrannockMoodSheet.h"

#include <array>
#include <cstdint>

namespace kw::brannock {

namespace {

// A 5 × 7 font of the letters the mood names use; letters with a tail
// below the line are drawn `drop` rows lower.
struct Glyph {
  char c;
  std::array<const char*, 7> rows;
  int drop = 0;
};
constexpr Glyph kGlyphs[] = {
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
    {'g', {".####", "#...#", "#...#", "#..##", ".##.#", "....#", ".###."}, 2},
    {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'j', {"...#.", ".....", "..##.", "...#.", "...#.", "#..#.", ".##.."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'p', {"####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}, 2},
    {'q', {".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"}, 2},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'y', {"#...#", "#...#", "#...#", "#..##", ".##.#", "....#", ".###."}, 2},
    {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
};

const Glyph* glyph(char c) {
  for (const Glyph& g : kGlyphs) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

constexpr int kCellWidth = 160, kFigureHeight = 200, kLabelHeight = 24, kAcross = 10, kFontSize = 2;
constexpr std::uint8_t kInk[3] = {0x3D, 0x2A, 0x2E};

}  // namespace

int labelWidth(const std::string& text, int size) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * size - size;
}

void writeLabel(render::RigImage& image, const std::string& text, int x, int y, int size) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = glyph(text[i]);
    if (g == nullptr) continue;
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 5; ++column) {
        if (g->rows[static_cast<std::size_t>(row)][column] != '#') continue;
        for (int dy = 0; dy < size; ++dy) {
          for (int dx = 0; dx < size; ++dx) {
            const int px = x + (static_cast<int>(i) * 6 + column) * size + dx, py = y + (row + g->drop) * size + dy;
            if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width) +
                                           static_cast<std::size_t>(px)) *
                                          4];
            p[0] = kInk[0];
            p[1] = kInk[1];
            p[2] = kInk[2];
            p[3] = 255;
          }
        }
      }
    }
  }
}

render::RigImage moodSheet(Stage& stage) {
  const std::vector<std::string> moods = stage.moodNames();
  const std::size_t rows = (moods.size() + kAcross - 1) / kAcross;
  const int cellHeight = kFigureHeight + kLabelHeight;
  render::RigImage sheet;
  sheet.width = kCellWidth * static_cast<int>(std::min<std::size_t>(moods.size(), kAcross));
  sheet.height = cellHeight * static_cast<int>(rows);
  sheet.rgba.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 4, 255);
  const std::size_t width = static_cast<std::size_t>(sheet.width);
  for (std::size_t i = 0; i < moods.size(); ++i) {
    const int left = static_cast<int>(i % kAcross) * kCellWidth, top = static_cast<int>(i / kAcross) * cellHeight;
    const std::vector<std::uint8_t> figure = stage.draw(stage.mood(moods[i]), kCellWidth, kFigureHeight, 1.0);
    const std::uint8_t card = (i % 2) == 0 ? 246 : 236;
    for (int y = 0; y < cellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        std::uint8_t* dst = &sheet.rgba[((static_cast<std::size_t>(top + y)) * width + static_cast<std::size_t>(left + x)) * 4];
        // The premultiplied figure over the card.
        const std::uint8_t* src =
            y < kFigureHeight ? &figure[(static_cast<std::size_t>(y) * kCellWidth + static_cast<std::size_t>(x)) * 4]
                              : nullptr;
        for (int c = 0; c < 3; ++c) {
          dst[c] = src == nullptr ? card : static_cast<std::uint8_t>(src[c] + card * (255 - src[3]) / 255);
        }
        dst[3] = 255;
      }
    }
    writeLabel(sheet, moods[i], left + (kCellWidth - labelWidth(moods[i], kFontSize)) / 2, top + kFigureHeight + 4,
               kFontSize);
  }
  return sheet;
}

}  // namespace kw::brannock
