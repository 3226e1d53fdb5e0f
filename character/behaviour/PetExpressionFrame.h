#pragma once

#include <optional>

#include "character/behaviour/PetCompiledCurves.h"

namespace kw {

// The value of one action at one moment: the weights it lays over the pose
// and the moment its formulas are read at. Every formula of the action is
// evaluated with the time t into it, its duration d, its side s and the
// envelope as w; `value` reads one of them, so that a frame reads only the
// maps it uses and builds none.
struct PetExpressionFrame {
  const PetCompiledAction* action = nullptr;
  double t = 0;
  double d = 0;
  double s = 0;
  double envelope = 1;           // the w of every formula: the envelope, 1 without one
  std::optional<double> weight;  // the envelope again; absent for a plain action
  double eyeWeight = 0;          // the weight of the eye-opening targets
  double freeze = 0;
  double noBlink = 0;

  // The action at time t into it, with its duration d and side s.
  static PetExpressionFrame of(const PetCompiledAction& action, double t, double d, double s) noexcept;

  double value(const PetCompiledChannel& channel) const noexcept {
    return channel.expression.evaluate(t, d, s, envelope);
  }
  // Calls f(slot, value) for each channel of the action.
  template <class F>
  void channels(F&& f) const {
    for (const auto& channel : action->channels) f(channel.slot, value(channel));
  }
  // Calls f(slot, value) for each sticker of the action that shows (above 0).
  template <class F>
  void stickers(F&& f) const {
    for (const auto& sticker : action->stickers) {
      const double v = value(sticker);
      if (v > 0) f(sticker.slot, v);
    }
  }
};

}  // namespace kw
