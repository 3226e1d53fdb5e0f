#pragma once

#include <string>
#include <vector>

#include "tools/petmotion/PetMotionTimeline.h"

namespace kw {

// An SVG picture of the main channels over time, one lane per channel, with
// the timeline's inputs marked along the top, so motion can be read at a
// glance: jitter shows as fuzz, dead time as flat lines.
std::string petMotionSVG(const std::vector<PetMotionFrame>& frames, const PetMotionTimeline& timeline);

}  // namespace kw
