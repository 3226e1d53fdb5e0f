#pragma once

#include <vector>

#include "character/render/RigImage.h"
#include "tools/brannock/BrannockStage.h"

namespace kw::brannock {

struct SheetCell {
  Pose pose;
  bool portrait = true;  // head and shoulders, else the whole body
  bool empty = false;    // a blank card that keeps the grid's columns
};

// The cells in rows of `columns`, each `size` pixels square, on pale cards
// that alternate cell by cell. Premultiplied RGBA.
render::RigImage drawSheet(Stage& stage, const std::vector<SheetCell>& cells, int columns, int size);

// A grid of small portraits on a soft background: moods, reshapes,
// stickers, expression parameters and limb actions at their peak.
// Premultiplied RGBA.
render::RigImage contactSheet(Stage& stage);

}  // namespace kw::brannock
