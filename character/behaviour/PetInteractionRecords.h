#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

struct PetInteractionOutput {
  std::map<std::string, double> channels;
  std::map<std::string, double> stickers;
  std::optional<std::pair<std::string, double>> face;  // mood, weight 0..1
  std::optional<std::string> gaze;
  bool blink = false;
  std::vector<std::pair<std::string, double>> actions;  // name, side
  bool speaking = false;
  double lip = 0;
  bool busy = false;
};

}  // namespace kw
