#include "character/layers/PetDragLimbs.h"

#include <algorithm>
#include <cmath>

#include "support/base/Numeric.h"

namespace kw {

namespace {

constexpr double pi = 3.14159265358979323846;

double clamp01(double x) {
  if (!(x >= 0)) return 0;  // also NaN
  return x > 1 ? 1 : x;
}

double smooth(double u) { return u * u * (3 - 2 * u); }

PetDragLimbs::Values blend(const PetDragLimbs::Values& a, const PetDragLimbs::Values& b, double s) {
  PetDragLimbs::Values out{};
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] + s * (b[i] - a[i]);
  return out;
}

bool atLeastEnter(PetDragLimbs::Phase phase) {
  return phase == PetDragLimbs::Phase::enter || phase == PetDragLimbs::Phase::held ||
         phase == PetDragLimbs::Phase::land;
}

[[noreturn]] void invalidSample() { throw PetBodyExpression::Failure::invalid("Invalid drag sample"); }

}  // namespace

const std::array<const char*, 6>& PetDragLimbs::names() {
  static const std::array<const char*, 6> keys{"held", "swing", "lag", "lift", "compression", "rebound"};
  return keys;
}

std::map<std::string, double> PetDragLimbs::toMap(const Values& values) {
  std::map<std::string, double> map;
  for (std::size_t i = 0; i < values.size(); ++i) map.emplace(names()[i], values[i]);
  return map;
}

PetDragLimbs::PetDragLimbs(const PetDragLimbRules& rules) : liftHeight(rules.layout.defaultLiftPixels), rules_(rules) {}

std::optional<std::map<std::string, double>> PetDragLimbs::step(double t, bool dragging, double spring,
                                                                bool reducedMotion) {
  if (!std::isfinite(t) || !std::isfinite(spring)) invalidSample();
  const double last = lastTime_.value_or(t);
  if (t < last) invalidSample();
  lastTime_ = t;

  const PetDragLimbRules::Motion& motion = rules_.motion;
  double target = spring / motion.springRange;
  if (std::isnan(target)) target = 1;
  target = std::clamp(target, -1.0, 1.0);

  if (reducedMotion || phase_ == Phase::idle) {
    lag_ = 0;
    velocity_ = 0;
  } else {
    // A stall integrates no longer than one long frame, so the number of
    // sub-steps stays bounded however long the gap was (and however small
    // a trusted but odd "step" is).
    const double dt = std::min(t - last, longestStep);
    const std::int64_t n = kw::clampedInt64(std::ceil(dt / motion.step), 1, std::int64_t{1} << 20);
    const double h = dt / static_cast<double>(n);
    for (std::int64_t i = 0; i < n; ++i) {
      velocity_ += h * (motion.lagStiffness * (target - lag_) - motion.lagDamping * velocity_);
      lag_ += h * velocity_;
    }
  }

  sample(t, target, reducedMotion);

  if (dragging != dragging_) {
    dragging_ = dragging;
    from_ = values_;
    started_ = t;
    if (dragging) {
      if (phase_ == Phase::land) {
        duration_ = rules_.timing.recatch;
        phase_ = Phase::enter;
      } else {
        duration_ = rules_.timing.enter;
        phase_ = Phase::pending;
      }
    } else {
      const bool moved = std::any_of(values_.begin(), values_.end(), [](double v) { return v != 0; });
      if (atLeastEnter(phase_) && moved) {
        phase_ = Phase::land;
        reducedRelease_ = reducedMotion;
      } else {
        phase_ = Phase::idle;
        values_ = Values{};
      }
    }
  }

  if (phase_ == Phase::land && reducedMotion && !reducedRelease_) {
    // Reduced motion switched on mid-landing: land again, quietly, from here.
    from_ = values_;
    started_ = t;
    reducedRelease_ = true;
  }

  sample(t, target, reducedMotion);

  if (!atLeastEnter(phase_)) return std::nullopt;
  return toMap(values_);
}

void PetDragLimbs::sample(double t, double target, bool reduced) {
  const PetDragLimbRules::Timing& timing = rules_.timing;
  const PetDragLimbRules::Motion& motion = rules_.motion;

  if (phase_ == Phase::pending && t >= started_ + timing.delay) {
    phase_ = Phase::enter;
    started_ += timing.delay;
  }

  if (phase_ == Phase::enter || phase_ == Phase::held) {
    const double d = t - started_;
    Values hold{};
    hold[held] = 1;
    hold[swing] = reduced ? 0.0 : target * motion.swingDegrees;
    hold[lag] = reduced ? 0.0 : motion.residual * std::sin(2 * pi * d / motion.residualPeriod) + lag_;
    hold[lift] = liftHeight;
    if (phase_ == Phase::enter) {
      values_ = blend(from_, hold, smooth(clamp01(d / duration_)));
    } else {
      values_ = hold;
    }
    if (t >= started_ + duration_) phase_ = Phase::held;
  } else if (phase_ == Phase::land) {
    double d = t - started_;
    const double end = started_ + (reducedRelease_ ? timing.reducedRelease : timing.release);
    if (t >= end) {
      phase_ = Phase::idle;
      values_ = Values{};
      return;
    }
    if (reducedRelease_) {
      values_ = blend(from_, Values{}, smooth(clamp01(d / timing.reducedRelease)));
    } else {
      // After the fall the landing clock is stretched so that the whole
      // release time plays the curve up to "curveEnd".
      if (d > timing.fallEnd) {
        d = timing.fallEnd +
            (timing.curveEnd - timing.fallEnd) * (d - timing.fallEnd) / (timing.release - timing.fallEnd);
      }
      const double fall = clamp01((d - timing.fallStart) / (timing.fallEnd - timing.fallStart));
      values_ = blend(from_, Values{}, smooth(fall));
      values_[lift] = (1 - fall * fall) * from_[lift];
      const double ratio = liftHeight >= 1 ? from_[lift] / liftHeight : from_[lift];
      const double impact = clamp01(std::max(from_[held], ratio));
      double rise = clamp01((d - timing.fallEnd) / timing.compressionRise);
      double decay = clamp01((d - timing.fallEnd - timing.compressionFallStart) / timing.compressionFall);
      values_[compression] += (1 - smooth(decay)) * smooth(rise) * impact;
      rise = clamp01((d - timing.reboundStart) / timing.reboundRise);
      decay = clamp01((d - timing.reboundFallStart) / timing.reboundFall);
      values_[rebound] += (1 - smooth(decay)) * smooth(rise) * impact;
    }
  }

  if (reduced) {
    values_[swing] = 0;
    values_[lag] = 0;
    values_[compression] = 0;
    values_[rebound] = 0;
  }
}

}  // namespace kw
