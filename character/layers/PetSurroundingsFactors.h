#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetSurroundingsRecords.h"

namespace kw {

// Small pure functions through which the director bends its idle behaviour
// to the surroundings without going through the layer's state.

// Where the eyes and head look to watch the user's work: the rules' "work"
// gaze without a work point, else aimed from the face toward the point.
PetBodyRules::Gaze petWorkGaze(const PetBodyRules& rules, const std::optional<PetPoint>& workPoint,
                               const PetPoint& face, double toward);

// Tempo, amplitude, evening amplitude and look-at-user weight for the
// user's typing, idleness and the time of day; neutral without input.
PetSurroundingsFactors petSurroundingsFactors(const PetBodyRules& rules,
                                              const std::optional<PetSurroundingsInput>& input);

// The frame rate the character asks for: the rules' active rate while any
// flag holds or some velocity is fast enough, else the rest rate; never
// below `floor`.
std::int64_t petFrameRate(const PetBodyRules& rules, bool acting, bool lively, std::span<const double> velocities,
                          bool speaking, bool carried, std::int64_t floor);

}  // namespace kw
