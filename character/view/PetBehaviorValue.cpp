#include "character/view/PetBehaviorValue.h"

#include "character/render/PetRendererCurves.h"

namespace kw {

double PetBehaviorValue::value(double time, bool immediate) const {
  const double p = immediate ? 1.0 : PetRendererCurves::clampUnit((time - started) / duration);
  const double eased = smooth ? PetRendererCurves::easeSmooth(p) : 1 - (1 - p) * (1 - p) * (1 - p);
  return from + eased * (target - from);
}

void PetBehaviorValue::set(double newTarget, double time, double newDuration) {
  if (newTarget == target) return;
  from = value(time, false);
  target = newTarget;
  started = time;
  duration = newDuration;
}

}  // namespace kw
