#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetSurroundingsRecords.h"
#include "character/layers/PetCursorFollowing.h"
#include "character/layers/PetLayerEvent.h"

namespace kw {

// The stickers shown at rest: plain stickers (with the rail) by the rules'
// parameter slots, and the five mesh stickers by their slots.
struct PetRestStickers {
  PetSlotValues stickers;
  PetSlotValues meshStickers;
};

// The surroundings layer: what happens around the character rather than to
// it. It reports typing, idleness, the time of day and the work point as
// body events, follows the pointer, shows stings and rest stickers, and
// gives reminders in one persona. Every random draw comes from its own
// generator seeded from a text, so the same seed, rules and inputs replay
// the same behaviour.
class PetBodySurroundings final {
 public:
  // The director passes its own seed followed by ":surroundings".
  explicit PetBodySurroundings(std::string_view seed);

  // One frame at time t. `busy` (the director is engaged otherwise) only
  // holds back reminders and rest stickers. The intensity is part of the
  // mood context the director hands every layer; nothing here depends on it.
  // `out` was made with the rules' slot tables; it is emptied first.
  void frame(const PetBodyRules& rules, double t, const std::string& persona, const std::string& mood,
             const std::string& intensity, const PetSurroundingsInput& input, bool busy, PetSurroundingsOutput& out);
  // The same into a new output.
  PetSurroundingsOutput frame(const PetBodyRules& rules, double t, const std::string& persona, const std::string& mood,
                              const std::string& intensity, const PetSurroundingsInput& input, bool busy);

  // The rest-sticker step alone, for frames without surroundings input:
  // the sticker shown is set into `stickers`, and `meshStickers` is emptied
  // and given the five mesh stickers.
  void restStickers(const PetBodyRules& rules, double t, const std::string& mood, const std::string& intensity,
                    bool busy, PetSlotValues& stickers, PetSlotValues& meshStickers);
  // The same into new values.
  PetRestStickers restStickers(const PetBodyRules& rules, double t, const std::string& mood,
                               const std::string& intensity, bool busy);

  // The events recorded since the last drain, oldest first; empties the list.
  std::vector<NativePetBodyEvent> drainBodyEvents();
  // Enters the rules' sticker names in the layer's table so that frames
  // allocate nothing for them; a frame does it for rules it has not met.
  void enterNames(const PetBodyRules& rules);

  // The events recorded since the last drain, as recorded; their texts
  // live as long as the layer.
  const std::vector<PetLayerEvent>& records() const noexcept { return bodyEvents_; }
  // Empties the list, keeping its storage.
  void clearBodyEvents() noexcept { bodyEvents_.clear(); }
  std::uint32_t randomState() const noexcept { return randomState_; }
  const PetCursorFollowing& cursorFollowing() const noexcept { return cursor_; }

 private:
  enum class DayPeriod { unknown, day, evening, night };
  // The sticker of the current sticker mood, resolved when the mood changes.
  struct RestSticker {
    std::string_view name;  // in the layer's table
    bool mesh = false;
    PetSlot slot = 0;
    bool star = false;  // the star sticker, shown with its rail
    PetSlot rail = 0;
  };

  RestSticker restSticker(const PetBodyRules& rules, const std::string& name);
  void emitSurroundings(const char* status);
  double draw(const std::vector<double>& range) noexcept;

  std::vector<PetLayerEvent> bodyEvents_;
  PetLayerNames names_;
  const PetBodyRules* named_ = nullptr;  // the rules whose names are entered
  bool derivedTyping_ = false;
  bool derivedIdle_ = false;
  bool hasWorkPoint_ = false;
  DayPeriod dayPeriod_ = DayPeriod::unknown;
  std::uint32_t randomState_ = 0;
  PetCursorFollowing cursor_;
  std::optional<double> nextSting_;
  std::optional<double> nextSticker_;
  std::optional<double> stickerAt_;
  std::optional<double> nextReminder_;
  std::optional<double> workSince_;
  std::string stickerMood_;
  RestSticker sticker_;
  std::string warmMood_;
  bool workDone_ = false;
  bool wasTapped_ = false;
  bool wasNear_ = false;
};

}  // namespace kw
