#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/design/NativeMotion.h"

namespace kw {

// How a changing number-bearing text (a section's count, a trailing figure)
// moves from one value to the next: the digits that change roll upwards,
// the old one leaving at the top while the new one rises from below, as a
// counter counting up would; other characters that change cross-fade; the
// rest stays still. The motion is that of kind data, and none at all with
// Reduce Motion on.
namespace BrannockNumericText {

enum class Change {
  kept,    // the same character before and after: drawn still
  rolled,  // a digit on either side: the old rolls up and out, the new rolls in
  faded,   // no digit on either side: the old fades out, the new fades in
};

// One place of the text while it moves. `from` or `to` is empty where the
// place appears or goes away (a number gaining or losing a digit), so the
// place's width runs from that of `from` to that of `to`.
struct Slot {
  std::string from;
  std::string to;
  Change change = Change::kept;
  bool operator==(const Slot&) const = default;
};

struct Transition {
  // The places of the text in display order; empty without an animation.
  std::vector<Slot> slots;
  // None: the new text shows at once.
  std::optional<NativeMotion::Animation> animation;
  bool operator==(const Transition&) const = default;
};

// The move from `from` to `to` (UTF-8), by characters (grapheme clusters).
// The characters both texts start and end with stay; the changed stretch in
// between is matched from its trailing end, where a number's units are, so
// "9" to "10" rolls the 9 to a 0 and brings the 1 in before it. Nothing
// moves when the texts are equal, when either is empty (the text appears or
// goes away as a whole) or with Reduce Motion on.
Transition transition(std::string_view from, std::string_view to, bool reduceMotion);

}  // namespace BrannockNumericText

}  // namespace kw
