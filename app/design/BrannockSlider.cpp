#include "app/design/BrannockSlider.h"

#include <algorithm>
#include <cmath>

namespace kw {

double BrannockSlider::snapped(double v, double lower, double upper, double step) {
  // std::round takes halves away from zero: 0.375 on steps of 0.25 is 0.5.
  if (step > 0) v = lower + step * std::round((v - lower) / step);
  if (std::isnan(v)) return lower;
  return std::min(std::max(v, lower), upper);
}

double BrannockSlider::keyboardIncrement(double lower, double upper, double step) {
  return step > 0 ? step : (upper - lower) / 100;
}

// The callbacks run from copies: a callback may update the description,
// which replaces the functions being called.
void BrannockSlider::report(bool editing) const {
  if (auto callback = description_.onEditingChanged) callback(editing);
}

bool BrannockSlider::pressed() {
  if (!description_.enabled) return false;
  editing_ = true;
  report(true);
  return true;
}

void BrannockSlider::released() {
  // Only a drag that began ends: a release after a press the slider
  // ignored reports nothing.
  if (!editing_) return;
  editing_ = false;
  report(false);
}

double BrannockSlider::changed(double raw) {
  const bool inDrag = editing_;
  if (!inDrag) report(true);
  const double v = snapped(raw, description_.lower, description_.upper, description_.step);
  if (auto setValue = description_.setValue) setValue(v);
  if (!inDrag) report(false);
  return v;
}

BrannockSlider::KeyResult BrannockSlider::arrowPressed(Arrow arrow, Modifiers modifiers, double current) {
  if (!description_.enabled) return KeyResult::ignored;
  if (modifiers.control || modifiers.alt || modifiers.meta) return KeyResult::passOn;
  const double increment = keyboardIncrement(description_.lower, description_.upper, description_.step);
  const bool up = arrow == Arrow::right || arrow == Arrow::up;
  double v = up ? current + increment : current - increment;
  v = std::min(std::max(v, description_.lower), description_.upper);
  changed(v);
  return KeyResult::handled;
}

}  // namespace kw
