#include "character/behaviour/PetExpressionFrame.h"

namespace kw {

namespace {

double evaluateOr(const std::optional<PetBodyExpression>& expression, double t, double d, double s, double w,
                  double absent) noexcept {
  return expression ? expression->evaluate(t, d, s, w) : absent;
}

}  // namespace

PetExpressionFrame PetExpressionFrame::of(const PetCompiledAction& action, double t, double d, double s) noexcept {
  PetExpressionFrame frame;
  frame.action = &action;
  frame.t = t;
  frame.d = d;
  frame.s = s;
  frame.envelope = evaluateOr(action.envelope, t, d, s, 0, 1);
  if (action.plain) return frame;
  frame.weight = frame.envelope;
  frame.eyeWeight = evaluateOr(action.eyeWeight, t, d, s, frame.envelope, frame.envelope);
  frame.freeze = evaluateOr(action.freeze, t, d, s, frame.envelope, 0);
  frame.noBlink = evaluateOr(action.noBlink, t, d, s, frame.envelope, 0);
  return frame;
}

}  // namespace kw
