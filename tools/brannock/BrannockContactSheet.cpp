#include "tools/brannock/BrannockContactSheet.h"

#include <string>
#include <vector>

namespace kw::brannock {

render::RigImage drawSheet(Stage& stage, const std::vector<SheetCell>& cells, int columns, int size) {
  const std::size_t n = static_cast<std::size_t>(size), across = static_cast<std::size_t>(columns);
  render::RigImage sheet;
  sheet.width = size * columns;
  sheet.height = size * static_cast<int>((cells.size() + across - 1) / across);
  sheet.rgba.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 4, 0);
  const std::size_t width = static_cast<std::size_t>(sheet.width);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::size_t cx = (i % across) * n, cy = (i / across) * n;
    // Portraits draw the character larger and keep its head and shoulders.
    const int height = cells[i].portrait ? size * 2 : size;
    const std::vector<std::uint8_t> image =
        cells[i].empty ? std::vector<std::uint8_t>(n * static_cast<std::size_t>(height) * 4)
                       : stage.draw(cells[i].pose, size, height, cells[i].portrait ? 1.15 : 1.0);
    const std::size_t top = cells[i].portrait ? 38 * n / 200 : 0;
    for (std::size_t y = 0; y < n; ++y) {
      for (std::size_t x = 0; x < n; ++x) {
        const std::uint8_t* src = &image[((y + top) * n + x) * 4];
        std::uint8_t* dst = &sheet.rgba[((cy + y) * width + cx + x) * 4];
        // Over a pale card with a thin border, alternating by cell.
        const bool border = x == 0 || y == 0 || x == n - 1 || y == n - 1;
        const std::uint8_t card = border ? 214 : ((i % 2) == 0 ? 246 : 238);
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>(src[c] + card * (255 - src[3]) / 255);
        dst[3] = 255;
      }
    }
  }
  return sheet;
}

render::RigImage contactSheet(Stage& stage) {
  std::vector<SheetCell> cells;
  for (const char* mood : {"neutral", "warm", "playful", "excited", "affectionate", "proud", "tired", "anxious",
                           "melancholy", "sulking", "hurt", "angry", "curious", "menacing"}) {
    cells.push_back({stage.mood(mood), true, false});
  }
  for (const char* reshape :
       {"angryBrow", "flatLid", "droop", "slant", "smallIris", "big", "smileEyes", "catMouth", "noHighlight"}) {
    Pose p;
    p.reshapes[reshape] = 1;
    cells.push_back({p, true, false});
  }
  for (const char* brow : {"browLeftOut", "browLeftIn", "browLeftFlat"}) {
    Pose p;
    p.reshapes[brow] = brow == std::string("browLeftFlat") ? 1 : 0.15;
    std::string right = brow;
    right.replace(4, 4, "Right");
    p.reshapes[right] = p.reshapes[brow];
    cells.push_back({p, true, false});
  }
  for (const char* sticker : {"sweat", "q", "bang", "zzz", "dots"}) {
    Pose p;
    p.stickers[sticker] = 1;
    cells.push_back({p, true, false});
  }
  for (const char* parameter : {"Param65", "Param66", "Param67", "Param68", "Param69", "Param81", "Param89", "Param92",
                                "Param84", "Param95", "Param93", "Param100", "Param101"}) {
    Pose p;
    p.parameters[parameter] = 1;
    if (parameter == std::string("Param89") || parameter == std::string("Param92")) p.parameters["Param81"] = 1;
    cells.push_back({p, true, false});
  }
  for (const auto& [name, action] : stage.limbs().rules().actions)
    cells.push_back({stage.actionPeak(name), false, false});
  cells.push_back({stage.dragHeld(), false, false});

  return drawSheet(stage, cells, 9, 200);
}

}  // namespace kw::brannock
