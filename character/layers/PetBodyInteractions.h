#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetInteractionRecords.h"
#include "character/layers/PetLayerEvent.h"

namespace kw {

// The interaction layer: what the character does while it is carried by the
// pointer, coaxed, thinking or speaking. The director owns one, runs its
// frame once per behaviour frame, folds the output into its own frame and
// drains the body events after every frame. When the director cancels the
// interactions it closes the open episodes, drains, and starts a fresh one.
class PetBodyInteractions final {
 public:
  // Room for the events of a busy frame, so that recording them allocates
  // nothing.
  PetBodyInteractions() { bodyEvents_.reserve(32); }

  // One frame at time t (seconds of the director's clock) for the persona in
  // effect. Advances the layer's state and appends its body events. `out`
  // was made with the rules' slot tables; it is emptied first.
  void frame(const PetBodyRules& rules, double t, const std::string& persona, const PetInteractionInput& input,
             PetInteractionOutput& out);
  // The same into a new output.
  PetInteractionOutput frame(const PetBodyRules& rules, double t, const std::string& persona,
                             const PetInteractionInput& input);

  // The events recorded since the last drain, oldest first; empties the list.
  std::vector<NativePetBodyEvent> drainBodyEvents();
  // Appends the end of a running carry and of a shown thinking gaze.
  void cancelBodyEvents();
  // Enters the texts of `rules` its events may carry (the thinking gazes
  // and the moods) so that recording them allocates nothing; a frame does
  // it for rules it has not met.
  void enterNames(const PetBodyRules& rules);

  // The events recorded since the last drain, as recorded; their texts
  // live as long as the layer.
  const std::vector<PetLayerEvent>& records() const noexcept { return bodyEvents_; }
  // Empties the list, keeping its storage.
  void clearBodyEvents() noexcept { bodyEvents_.clear(); }

 private:
  // Minus infinity stands for "never": every "at least so many seconds
  // since" test against it succeeds.
  static constexpr double never = -std::numeric_limits<double>::infinity();

  void emit(std::string_view event, std::string_view level, std::optional<std::string_view> kind,
            std::string_view status, std::optional<double> durationMs = std::nullopt);
  bool isCarryPhase(std::string_view phase, std::string_view persona) const;
  void carryFrame(const PetBodyRules& rules, double t, const std::string& persona, const PetInteractionInput& input,
                  const PetCarryStyle* style, PetInteractionOutput& out);
  void coaxFrame(const PetBodyRules& rules, double t, const std::string& persona, const PetInteractionInput& input,
                 PetInteractionOutput& out);
  void speechFrame(const PetBodyRules& rules, double t, const std::string& persona, const PetInteractionInput& input,
                   PetInteractionOutput& out);

  std::optional<double> heldAt_;
  std::optional<double> releasedAt_;
  std::optional<double> coaxAt_;
  std::optional<double> speakingAt_;
  std::optional<double> lowAt_;
  double fastAt_ = never;
  double lookAt_ = never;
  double awayUntil_ = never;
  double stressAt_ = never;
  double pauseAt_ = never;
  std::vector<PetLayerEvent> bodyEvents_;
  PetLayerNames names_;
  const PetBodyRules* named_ = nullptr;  // the rules whose names are entered
  // The carry phase announced last and the persona it was announced for.
  struct CarryPhase {
    std::string_view phase;    // "held" or "slow"
    std::string_view persona;  // in the table
  };
  std::optional<CarryPhase> carryPhase_;
  std::optional<std::int64_t> peekCycle_;
  std::optional<std::string_view> thinkingGaze_;  // in the table
  std::optional<std::string_view> speechMood_;    // in the table
  bool awayDone_ = false;
  bool pauseDone_ = false;
  bool stressArmed_ = false;
};

}  // namespace kw
