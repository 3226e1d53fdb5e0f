#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetSurroundingsRecords.h"
#include "character/layers/PetLayerEvent.h"

namespace kw {

// Pointer following, one step per surroundings frame: the character notices
// a pointer coming near, follows it while it is in range and lets it go. The
// reminder persona catches a pointer that lingers and then refuses to follow
// for a random cooldown; the lift persona turns toward a near pointer and
// turns back slowly after it leaves.
class PetCursorFollowing {
 public:
  // One step at time t for persona P. Draws from `randomState` only when a
  // catch needs a cooldown; appends "pet.cursor" events to `events`.
  PetCursorResponse step(const PetBodyRules& rules, double t, const std::string& persona,
                         const PetSurroundingsInput& input, std::uint32_t& randomState,
                         std::vector<PetLayerEvent>& events);

  const PetCursorState& cursor() const noexcept { return cursor_; }
  bool cursorInRange() const noexcept { return cursorInRange_; }
  bool cursorFollowing() const noexcept { return cursorFollowing_; }
  const std::string& cursorPersona() const noexcept { return cursorPersona_; }

 private:
  PetCursorState cursor_;
  bool cursorInRange_ = false;
  bool cursorFollowing_ = false;
  std::string cursorPersona_;
};

}  // namespace kw
