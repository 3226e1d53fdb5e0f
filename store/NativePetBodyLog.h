#pragma once

#include <map>
#include <optional>
#include <string>

#include "character/behaviour/NativePetBodyEvent.h"

namespace kw {

// What the character's body log last knew: the visible persona ("mode"),
// the mood and intensity ("stage"), and the last value of each named input,
// so that an input repeating its value writes no second line.
struct NativePetBodyLog {
  std::string mode = "cool-tsun";
  std::string stage = "neutral:medium";
  std::map<std::string, std::string> inputs;

  // Keeps the input's new value and answers its "pet.input" event (level
  // "info", the input's name as kind, the value as status, the source as
  // reason, the log's mode and stage); none when the value is unchanged.
  std::optional<NativePetBodyEvent> input(const std::string& name, const std::string& value, const std::string& source);

  friend bool operator==(const NativePetBodyLog&, const NativePetBodyLog&) = default;
};

}  // namespace kw
