#pragma once

#include <string>
#include <vector>

#include "character/render/RigImage.h"
#include "tools/brannock/BrannockStage.h"

namespace kw::brannock {

// Every mood of the body rules side by side, the whole figure 200 pixels
// tall as on a desktop, its name written under it, ten to a row over a
// pale card: a reviewer tells the moods apart at a glance. Opaque RGBA.
render::RigImage moodSheet(Stage& stage);

// Writes `text` (lower-case letters and '-') into an opaque RGBA image in
// a small pixel font, each font pixel `size` image pixels square, its top
// left corner at (x, y); characters it has no glyph for are left blank.
void writeLabel(render::RigImage& image, const std::string& text, int x, int y, int size);
// The width in image pixels of `text` written at `size`.
int labelWidth(const std::string& text, int size);

}  // namespace kw::brannock
