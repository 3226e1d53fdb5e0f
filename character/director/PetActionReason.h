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

}  // namespace kw
