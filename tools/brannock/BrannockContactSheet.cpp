#include "tools/brannock/BrannockContactSheet.h"

#include <string>
#include <vector>

namespace kw::brannock {

namespace {

struct Cell {
  Pose pose;
  bool portrait;  // head and shoulders, else the whole body
};

}  // namespace

render::RigImage contactSheet(Stage& stage) {
  std::vector<Cell> cells;
  for (const char* mood : {"neutral", "warm", "playful", "excited", "affectionate", "proud", "tired", "anxious",
                           "melancholy", "sulking", "hurt", "angry", "curious", "menacing"}) {
    cells.push_back({stage.mood(mood), true});
  }
  for (const char* reshape :
       {"angryBrow", "flatLid", "droop", "slant", "smallIris", "big", "smileEyes", "catMouth", "noHighlight"}) {
    Pose p;
    p.reshapes[reshape] = 1;
    cells.push_back({p, true});
  }
  for (const char* brow : {"browLeftOut", "browLeftIn", "browLeftFlat"}) {
    Pose p;
    p.reshapes[brow] = brow == std::string("browLeftFlat") ? 1 : 0.15;
    std::string right = brow;
    right.replace(4, 4, "Right");
    p.reshapes[right] = p.reshapes[brow];
    cells.push_back({p, true});
  }
  for (const char* sticker : {"sweat", "q", "bang", "zzz", "dots"}) {
    Pose p;
    p.stickers[sticker] = 1;
    cells.push_back({p, true});
  }
  for (const char* parameter : {"Param65", "Param66", "Param67", "Param68", "Param69", "Param81", "Param89", "Param92",
                                "Param84", "Param95", "Param93", "Param100", "Param101"}) {
    Pose p;
    p.parameters[parameter] = 1;
    if (parameter == std::string("Param89") || parameter == std::string("Param92")) p.parameters["Param81"] = 1;
    cells.push_back({p, true});
  }
  for (const auto& [name, action] : stage.limbs().rules().actions) cells.push_back({stage.actionPeak(name), false});
  cells.push_back({stage.dragHeld(), false});

  constexpr int kCell = 200, kColumns = 9;
  const int rows = static_cast<int>((cells.size() + kColumns - 1) / kColumns);
  render::RigImage sheet;
  sheet.width = kCell * kColumns;
  sheet.height = kCell * rows;
  sheet.rgba.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 4, 0);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int cx = static_cast<int>(i % kColumns) * kCell, cy = static_cast<int>(i / kColumns) * kCell;
    // Portraits draw the character larger and keep its head and shoulders.
    const int height = cells[i].portrait ? kCell * 2 : kCell;
    const std::vector<std::uint8_t> image = stage.draw(cells[i].pose, kCell, height, cells[i].portrait ? 1.15 : 1.0);
    const int top = cells[i].portrait ? 38 : 0;
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        const std::uint8_t* src = &image[(static_cast<std::size_t>(y + top) * kCell + x) * 4];
        std::uint8_t* dst = &sheet.rgba[(static_cast<std::size_t>(cy + y) * sheet.width + cx + x) * 4];
        // Over a pale card with a thin border, alternating by cell.
        const bool border = x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1;
        const std::uint8_t card = border ? 214 : ((i % 2) == 0 ? 246 : 238);
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>(src[c] + card * (255 - src[3]) / 255);
        dst[3] = 255;
      }
    }
  }
  return sheet;
}

}  // namespace kw::brannock
