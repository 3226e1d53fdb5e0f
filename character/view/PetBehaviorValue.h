#pragma once

namespace kw {

// A scalar of the character view that eases from one value to another over
// a duration on the behaviour clock: the facing, the thinking tilt, the coax
// turn, each placement lean. Retargeting in mid-transition continues from
// where the value is, so a quick change of mind never jumps.
struct PetBehaviorValue {
  double from = 0;
  double target = 0;
  double started = 0;
  double duration = 0;
  // Smoothstep when true, cubic ease-out when false; fixed at creation.
  bool smooth = false;

  // The value at `time`; `immediate` stands at the target at once (reduced
  // motion).
  double value(double time, bool immediate) const;
  // Eases to `target` over `duration` from the value at `time`; asking for
  // the current target again does not restart the transition.
  void set(double newTarget, double time, double newDuration);

  bool operator==(const PetBehaviorValue&) const = default;
};

}  // namespace kw
