#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character/behaviour/PetSlots.h"
#include "support/json/JSONValue.h"

namespace kw {

// One frame of what happens around the character, the pointer-following
// state kept between frames, and the surroundings layer's result.

struct PetPoint {
  double x = 0;
  double y = 0;

  bool operator==(const PetPoint&) const = default;
  static PetPoint decode(const kw::JSONValue& value, const std::string& path);
};

struct PetSurroundingsInput {
  std::optional<double> returnedAfterSeconds;
  std::optional<bool> cursorPassedQuickly;
  std::optional<bool> starEvent;
  bool typing = false;
  double idleSeconds = 0;
  double hour = 0;
  std::optional<PetPoint> workPoint;
  PetPoint face;
  double toward = 1;
  bool cursorNear = false;
  bool cursorInRange = false;
  bool followMouse = false;
  bool dozing = false;
  std::optional<bool> blocked;
  std::optional<bool> tapped;

  bool operator==(const PetSurroundingsInput&) const = default;
  // Throws PetDecodingError when a required member is missing.
  static PetSurroundingsInput decode(const kw::JSONValue& value);
};

struct PetCursorState {
  bool near = false;
  std::optional<double> since;
  double blockedUntil = 0;
  std::string persona;
  std::optional<double> leftAt;
  std::optional<double> liftFrom;

  bool operator==(const PetCursorState&) const = default;
  kw::JSONValue encode() const;  // absent optionals are left out
  static PetCursorState decode(const kw::JSONValue& value);
};

struct PetCursorResponse {
  PetCursorState state;
  bool arrived = false;
  bool caught = false;
  bool following = false;
  double duration = 0;
  double turn = 0;
  double eye = 0;
};

// The layer's answer for one frame. Made once with the rules' slot tables
// and reused, so that a frame allocates nothing; the event names belong to
// the rules.
struct PetSurroundingsOutput {
  std::vector<std::string_view> events;
  PetSlotValues stickers;  // by the rules' parameter slots
  PetCursorResponse cursor;
  PetSlotValues meshStickers;  // by the rules' mesh sticker slots

  PetSurroundingsOutput() = default;
  PetSurroundingsOutput(std::shared_ptr<const PetSlotNames> parameterNames,
                        std::shared_ptr<const PetSlotNames> meshStickerNames);
  // Empties it for the next frame, keeping its storage.
  void reset() noexcept;
};

struct PetSurroundingsFactors {
  double tempo = 1;
  double amplitude = 1;
  double ambientAmplitude = 1;
  double youWeight = 0;
};

}  // namespace kw
