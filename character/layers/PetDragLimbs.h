#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include "character/behaviour/PetLimbActions.h"

namespace kw {

// The picked-up pose while the user drags the character's panel: after a
// short delay it blends into a held pose, swings with the drag, trails on a
// damped spring and is lifted; on release it falls back, is compressed on
// landing and rebounds. A plain value stepped once per frame by the
// character view; its values feed PetDragLimbRules::pose.
class PetDragLimbs {
 public:
  enum class Phase { idle, pending, enter, held, land };

  // The six drag values, in the order of `names()`.
  using Values = std::array<double, 6>;
  enum Key { held, swing, lag, lift, compression, rebound };
  static const std::array<const char*, 6>& names();
  static std::map<std::string, double> toMap(const Values& values);

  explicit PetDragLimbs(const PetDragLimbRules& rules);

  // One step at `time` (seconds of the behaviour clock). Returns the drag
  // values while the phase is enter, held or land. Throws
  // PetBodyExpression::Failure "Invalid drag sample" for a time or spring
  // offset that is not finite or a time earlier than the previous one, and
  // then leaves the state unchanged.
  std::optional<std::map<std::string, double>> step(double time, bool dragging, double spring, bool reducedMotion);

  // The longest time one step integrates the lag spring over: the frame
  // loop's longest frame step, so a stall costs a bounded number of
  // sub-steps.
  static constexpr double longestStep = 0.08;

  double liftHeight = 0;  // pixels; the owner sets it before each step

  Phase phase() const noexcept { return phase_; }
  const PetDragLimbRules& rules() const noexcept { return rules_; }
  std::optional<double> lastTime() const noexcept { return lastTime_; }
  bool dragging() const noexcept { return dragging_; }
  double started() const noexcept { return started_; }
  double duration() const noexcept { return duration_; }
  double lagPosition() const noexcept { return lag_; }
  double velocity() const noexcept { return velocity_; }
  const Values& from() const noexcept { return from_; }
  const Values& values() const noexcept { return values_; }
  bool reducedRelease() const noexcept { return reducedRelease_; }

 private:
  void sample(double t, double target, bool reduced);

  Phase phase_ = Phase::idle;
  PetDragLimbRules rules_;
  std::optional<double> lastTime_;
  bool dragging_ = false;
  double started_ = 0;
  double duration_ = 0;
  double lag_ = 0;
  double velocity_ = 0;
  Values from_{};
  Values values_{};
  bool reducedRelease_ = false;
};

}  // namespace kw
