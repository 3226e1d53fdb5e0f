#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kw {

// Why an action started, a closed set: the reason is logged with the
// action and decides whether it varies, blocks bursts and holds off the
// nodding.
enum class PetActionReason : std::uint8_t {
  speech,
  expressionSpeech,
  interaction,
  scripted,
  expressionSurroundings,
  expressionTouch,
  greet,
  leak,
  moodPool,
  personaPool,
  commonPool,
  chain,
};

// The logged name: "speech", "expression_speech", "interaction", ...
std::string_view petActionReasonName(PetActionReason reason) noexcept;
std::optional<PetActionReason> petActionReasonNamed(std::string_view name) noexcept;

// The reasons whose name begins "expression_".
inline bool isExpressionReason(PetActionReason reason) noexcept {
  return reason == PetActionReason::expressionSpeech || reason == PetActionReason::expressionSurroundings ||
         reason == PetActionReason::expressionTouch;
}

// Whether a running action of this reason asks for the active frame rate.
// The user's own doing (touches, drags through the interaction layer,
// explicit requests) and speech are watched closely and play smoothly at
// the active rate; the character's idle life (pool and chain actions,
// greetings, leaks, answers to the surroundings) runs all day, moves
// slowly, and plays at the resting rate, which is what keeps the idle cost
// low: a glance or a brow flash must not double the frame rate.
inline bool needsActiveFrameRate(PetActionReason reason) noexcept {
  switch (reason) {
    case PetActionReason::speech:
    case PetActionReason::expressionSpeech:
    case PetActionReason::interaction:
    case PetActionReason::scripted:
    case PetActionReason::expressionTouch:
      return true;
    case PetActionReason::expressionSurroundings:
    case PetActionReason::greet:
    case PetActionReason::leak:
    case PetActionReason::moodPool:
    case PetActionReason::personaPool:
    case PetActionReason::commonPool:
    case PetActionReason::chain:
      return false;
  }
  return true;
}

}  // namespace kw
