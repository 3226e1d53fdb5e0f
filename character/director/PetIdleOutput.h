#pragma once

#include <memory>

#include "character/behaviour/PetSlots.h"

namespace kw {

// The name tables of an output: the model parameters (for `pre`, `post`,
// `postAdd` and `physicsInput`), the face reshapes and the mesh stickers.
// A consumer resolves each slot it cares for once, by name, and then reads
// the output by slot.
struct PetOutputNames {
  std::shared_ptr<const PetSlotNames> parameters;
  std::shared_ptr<const PetSlotNames> reshapes;
  std::shared_ptr<const PetSlotNames> meshStickers;
};

// One frame of the character's behaviour as model parameters: values set
// before the model update (`pre`), after its physics (`post`), added after
// its physics (`postAdd`), the physics inputs, and the face reshapes and
// mesh stickers for the face-mesh engine. Each is a flat array of slots
// over a name table; a slot without a value leaves that parameter to the
// renderer's other sources, as an absent key would.
struct PetIdleOutput {
  PetSlotValues pre;
  PetSlotValues post;
  PetSlotValues postAdd;
  PetSlotValues physicsInput;
  PetSlotValues reshapes;
  PetSlotValues meshStickers;

  PetIdleOutput() = default;
  explicit PetIdleOutput(const PetOutputNames& names);

  PetOutputNames names() const;
  // Empties every map, keeping the storage.
  void clear() noexcept;

  bool operator==(const PetIdleOutput&) const = default;

  // The copy for the character's facing: facing left negates the turning
  // angles; facing right keeps them and exchanges the eye openings, so a
  // one-sided wink lands on the other eye.
  PetIdleOutput mapped(bool facesLeft) const;
  // The same into `into`, which allocates nothing when it was made with
  // the same names.
  void mapInto(bool facesLeft, PetIdleOutput& into) const;
};

}  // namespace kw
