#pragma once

#include <optional>
#include <vector>

#include "character/behaviour/PetBodyExpression.h"
#include "character/behaviour/PetSlots.h"

namespace kw {

// The curves of the rules in the form the frame plays them: each formula
// already compiled and paired with the slot its value goes to. The loader
// fills them (PetBodyRules::compile); the records keep their texts too.

// One formula of a curve and the slot its value goes to.
struct PetCompiledChannel {
  PetSlot slot = 0;
  PetBodyExpression expression;

  bool operator==(const PetCompiledChannel&) const = default;
};

// The formulas of a map of texts, in the map's key order.
using PetCompiledChannels = std::vector<PetCompiledChannel>;

// A curve of the layers: channels into the action layer, stickers into the
// model parameters, and the weight of the face blend it asks for.
struct PetCompiledCurve {
  PetCompiledChannels channels;
  PetCompiledChannels stickers;
  std::optional<PetBodyExpression> faceWeight;
  std::size_t faceMood = 0;  // the face blend's mood, by its position in the rules' moods

  bool operator==(const PetCompiledCurve&) const = default;
};

// An action: its channels and stickers, and for the actions that reach
// past the body the envelope, eye weight, parameter targets and offsets,
// reshapes, mesh stickers, freezing and blink suppression.
struct PetCompiledAction {
  PetCompiledChannels channels;  // action layer channels
  PetCompiledChannels stickers;  // model parameters
  std::optional<PetBodyExpression> envelope;
  std::optional<PetBodyExpression> eyeWeight;
  PetCompiledChannels targets;       // model parameters
  PetCompiledChannels offsets;       // model parameters
  PetCompiledChannels reshapes;      // reshape slots
  PetCompiledChannels meshStickers;  // mesh sticker slots
  std::optional<PetBodyExpression> freeze;
  std::optional<PetBodyExpression> noBlink;
  // Without an envelope, targets, offsets, reshapes, mesh stickers, freeze
  // or blink suppression an action only moves channels and stickers.
  bool plain = true;

  bool operator==(const PetCompiledAction&) const = default;
};

}  // namespace kw
