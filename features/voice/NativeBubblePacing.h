#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw {

// How a spoken text is paced in the speech bubble: how long it stays readable
// and the steps in which it types out.
struct NativeBubblePacing {
  // Seconds a bubble stays up for a text: by its Unicode scalars once trimmed
  // of white space and line ends; 2.6 for none, else 2.2 + 0.07 per scalar
  // within [3.2, 9].
  static double holdDuration(std::string_view text);
  // The typewriter steps: growing beginnings of the text, the last the whole
  // text.
  static std::vector<std::string> revealSteps(std::string_view text);
};

}  // namespace kw
