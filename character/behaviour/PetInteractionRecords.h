#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "character/behaviour/PetSlots.h"
#include "support/json/JSONValue.h"

namespace kw {

// One frame of direct interaction with the character, gathered by the
// character view, and what the interaction layer makes of it.

struct PetInteractionCarry {
  bool active = false;
  double speed = 0;
  std::optional<bool> fast;
};

struct PetInteractionSpeech {
  bool active = false;
  std::string mood;
  double lip = 0;
};

struct PetInteractionInput {
  using Carry = PetInteractionCarry;
  using Speech = PetInteractionSpeech;

  std::optional<bool> tapped;
  std::optional<bool> headpat;
  std::optional<bool> putDown;
  std::optional<bool> doubleClicked;
  std::optional<bool> draggedFast;
  std::optional<bool> dozing;
  std::optional<Carry> carry;
  std::optional<bool> thinking;
  std::optional<double> coaxTurn;
  std::optional<Speech> speech;

  // Every member optional; inside "carry" and "speech" all but "fast" are
  // required. Throws PetDecodingError.
  static PetInteractionInput decode(const kw::JSONValue& value);
};

// A face blend a curve asks for: a mood of the rules (its name, and its
// position in the rules' moods) and its weight 0..1.
struct PetInteractionFace {
  std::string_view mood;
  std::size_t moodIndex = 0;
  double weight = 0;

  bool operator==(const PetInteractionFace&) const = default;
};

// The layer's answer for one frame. Made once with the rules' slot tables
// and reused, so that a frame allocates nothing; the names it holds belong
// to the rules (or to whoever set them, for the frame's length).
struct PetInteractionOutput {
  PetSlotValues channels;  // by the rules' channel slots
  PetSlotValues stickers;  // by the rules' parameter slots
  std::optional<PetInteractionFace> face;
  std::optional<std::string_view> gaze;
  bool blink = false;
  std::vector<std::pair<std::string_view, double>> actions;  // name, side
  bool speaking = false;
  double lip = 0;
  bool busy = false;

  PetInteractionOutput() = default;
  PetInteractionOutput(std::shared_ptr<const PetSlotNames> channelNames,
                       std::shared_ptr<const PetSlotNames> parameterNames);
  // Empties it for the next frame, keeping its storage.
  void reset() noexcept;
};

}  // namespace kw
