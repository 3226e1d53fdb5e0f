#include "character/behaviour/PetBodyRandom.h"

#include <cmath>

#include "support/text/Text.h"

namespace kw {

PetBodyRandom::PetBodyRandom(std::string_view seed) : state_(seedHash(seed)) {}

std::uint32_t PetBodyRandom::seedHash(std::string_view seed) {
  std::uint32_t state = 0;
  std::size_t i = 0;
  while (i < seed.size()) {
    const char32_t scalar = kw::text::nextScalar(seed, i);
    // Only the first UTF-16 unit of each scalar takes part: the leading
    // surrogate for scalars beyond the basic plane.
    const std::uint32_t unit = scalar >= 0x10000 ? 0xD800 + ((scalar - 0x10000) >> 10) : scalar;
    state = state * 31u + unit;
  }
  return state;
}

double PetBodyRandom::step(std::uint32_t& state) noexcept {
  state += 0x6D2B79F5u;
  std::uint32_t t = state;
  t = (t ^ (t >> 15)) * (t | 1u);
  t = t ^ (t + (t ^ (t >> 7)) * (t | 61u));
  return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}

double PetBodyRandom::next() noexcept { return step(state_); }

double PetBodyRandom::between(std::span<const double> range) noexcept {
  const double low = range.size() > 0 ? range[0] : 0;
  const double high = range.size() > 1 ? range[1] : low;
  return low + (high - low) * next();
}

std::size_t PetBodyRandom::weightedIndex(std::span<const double> weights) noexcept {
  const double u = next();
  double total = 0;
  for (double weight : weights) total += weight;
  double target = u * total;
  std::optional<std::size_t> firstPositive;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (!(weights[i] > 0)) continue;
    if (!firstPositive) firstPositive = i;
    target -= weights[i];
    if (target <= 0) return i;
  }
  return firstPositive.value_or(0);
}

PetWaypoint::PetWaypoint(std::shared_ptr<PetBodyRandom> random, std::vector<double> bounds,
                         std::vector<double> duration, std::optional<PetBodyPhysicsSway> swing)
    : random_(std::move(random)), bounds_(std::move(bounds)), duration_(std::move(duration)), swing_(std::move(swing)) {
  start_ = 0;
  end_ = random_->between(duration_);
  if (!swing_) {
    from_ = random_->between(bounds_);
    to_ = random_->between(bounds_);
  } else {
    from_ = 0;
    to_ = random_->between(bounds_);
    if (random_->next() < swing_->negativeChance) to_ = -to_;
  }
}

double PetWaypoint::sample(double t) noexcept {
  while (t >= end_) {
    const double previousEnd = end_;
    start_ = end_;
    end_ = end_ + random_->between(duration_);
    from_ = to_;
    if (!swing_) {
      to_ = random_->between(bounds_);
    } else {
      const double magnitude = random_->between(bounds_);
      const double c = random_->next();
      const double sign = from_ > 0 ? 1.0 : from_ < 0 ? -1.0 : 0.0;
      to_ = c >= swing_->crossChance ? magnitude * sign : magnitude * -sign;
    }
    // A segment that does not move the end forward (rules that slipped past
    // validation) must not spin forever.
    if (!(end_ > previousEnd)) break;
  }
  double p = (t - start_) / (end_ - start_);
  if (!(p >= 0)) p = 0;
  if (p > 1) p = 1;
  const double s = p * p * p * (p * (6 * p - 15) + 10);
  return from_ + (to_ - from_) * s;
}

}  // namespace kw
