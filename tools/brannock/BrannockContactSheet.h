#pragma once

#include "character/render/RigImage.h"
#include "tools/brannock/BrannockStage.h"

namespace kw::brannock {

// A grid of small portraits on a soft background: moods, reshapes,
// stickers, expression parameters and limb actions at their peak.
// Premultiplied RGBA.
render::RigImage contactSheet(Stage& stage);

}  // namespace kw::brannock
