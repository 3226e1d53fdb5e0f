#include "character/director/PetActionReason.h"

#include <array>
#include <utility>

namespace kw {

namespace {

constexpr std::array<std::pair<PetActionReason, std::string_view>, 12> kNames{{
    {PetActionReason::speech, "speech"},
    {PetActionReason::expressionSpeech, "expression_speech"},
    {PetActionReason::interaction, "interaction"},
    {PetActionReason::scripted, "scripted"},
    {PetActionReason::expressionSurroundings, "expression_surroundings"},
    {PetActionReason::expressionTouch, "expression_touch"},
    {PetActionReason::greet, "greet"},
    {PetActionReason::leak, "leak"},
    {PetActionReason::moodPool, "mood_pool"},
    {PetActionReason::personaPool, "persona_pool"},
    {PetActionReason::commonPool, "common_pool"},
    {PetActionReason::chain, "chain"},
}};

}  // namespace

std::string_view petActionReasonName(PetActionReason reason) noexcept {
  for (const auto& [value, name] : kNames) {
    if (value == reason) return name;
  }
  return {};
}

std::optional<PetActionReason> petActionReasonNamed(std::string_view name) noexcept {
  for (const auto& [value, text] : kNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

}  // namespace kw
