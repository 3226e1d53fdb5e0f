#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "character/behaviour/PetBodyRecords.h"

namespace kw {

// A small deterministic generator (Mulberry32) seeded from a text, so that
// the same seed replays the same behaviour. Each concern of the character
// draws from its own stream so that one never shifts another.
class PetBodyRandom {
 public:
  explicit PetBodyRandom(std::string_view seed);

  // The seed hash: state * 31 + the first UTF-16 unit of each scalar.
  static std::uint32_t seedHash(std::string_view seed);

  std::uint32_t state() const noexcept { return state_; }
  // One step; a double in [0, 1).
  double next() noexcept;
  // range[0] + (range[1] - range[0]) * next(); uses the first two values.
  double between(std::span<const double> range) noexcept;
  double between(const std::vector<double>& range) noexcept { return between(std::span<const double>(range)); }
  // An index of `weights`, proportional to the positive weights. Draws once
  // first; with no positive weight at all it gives the first index (or 0
  // for an empty list) instead of failing.
  std::size_t weightedIndex(std::span<const double> weights) noexcept;
  std::size_t weightedIndex(const std::vector<double>& weights) noexcept {
    return weightedIndex(std::span<const double>(weights));
  }

  template <class T>
  const T& weighted(const std::vector<std::pair<T, double>>& items) noexcept {
    std::vector<double> weights;
    weights.reserve(items.size());
    for (const auto& item : items) weights.push_back(item.second);
    return items[weightedIndex(weights)].first;
  }

  // The Mulberry32 step on any 32-bit state, for generators kept as a
  // plain number.
  static double step(std::uint32_t& state) noexcept;

 private:
  std::uint32_t state_ = 0;
};

// A smooth, never-ending random curve: it glides from one random target to
// the next over random durations. With a sway record it swings from side to
// side instead.
class PetWaypoint {
 public:
  PetWaypoint(std::shared_ptr<PetBodyRandom> random, std::vector<double> bounds, std::vector<double> duration,
              std::optional<PetBodyPhysicsSway> swing = std::nullopt);

  double sample(double t) noexcept;

  double start() const noexcept { return start_; }
  double end() const noexcept { return end_; }
  double from() const noexcept { return from_; }
  double to() const noexcept { return to_; }

 private:
  std::shared_ptr<PetBodyRandom> random_;
  std::vector<double> bounds_;
  std::vector<double> duration_;
  std::optional<PetBodyPhysicsSway> swing_;
  double start_ = 0;
  double end_ = 0;
  double from_ = 0;
  double to_ = 0;
};

}  // namespace kw
