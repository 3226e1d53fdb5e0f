#include "character/behaviour/PetExpressionFrame.h"

#include "character/behaviour/PetBodyRules.h"

namespace kw {

namespace {

double evaluateText(const PetBodyRules& rules, const std::optional<std::string>& text, double t, double d, double s,
                    double w, double absent) {
  if (!text) return absent;
  const PetBodyExpression* expression = rules.compiled(*text);
  return expression ? expression->evaluate(t, d, s, w) : 0.0;
}

std::map<std::string, double> evaluateMap(const PetBodyRules& rules, const std::optional<PetExpressionMap>& texts,
                                          double t, double d, double s, double w) {
  if (!texts) return {};
  return rules.evaluate(*texts, t, d, s, w);
}

}  // namespace

PetExpressionFrame PetBodyRules::evaluateAction(const Action& action, double t, double d, double s) const {
  const double weight = evaluateText(*this, action.envelope, t, d, s, 0, 1);
  PetExpressionFrame frame;
  frame.channels = evaluate(action.channels, t, d, s, weight);
  if (action.stickers) {
    for (const auto& [name, value] : evaluate(*action.stickers, t, d, s, weight)) {
      if (value > 0) frame.stickers.emplace(name, value);
    }
  }
  const bool plain = !action.envelope && !action.targets && !action.offsets && !action.reshapes &&
                     !action.meshStickers && !action.freeze && !action.noBlink;
  if (plain) return frame;
  frame.weight = weight;
  frame.eyeWeight = evaluateText(*this, action.eyeWeight, t, d, s, weight, weight);
  frame.targets = evaluateMap(*this, action.targets, t, d, s, weight);
  frame.offsets = evaluateMap(*this, action.offsets, t, d, s, weight);
  frame.reshapes = evaluateMap(*this, action.reshapes, t, d, s, weight);
  frame.meshStickers = evaluateMap(*this, action.meshStickers, t, d, s, weight);
  frame.freeze = evaluateText(*this, action.freeze, t, d, s, weight, 0);
  frame.noBlink = evaluateText(*this, action.noBlink, t, d, s, weight, 0);
  return frame;
}

}  // namespace kw
