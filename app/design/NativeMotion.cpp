#include "app/design/NativeMotion.h"

#include <cstdio>
#include <cstdlib>

#include "support/documents/ClientData.h"

namespace kw::NativeMotion {

namespace {

const ClientTheme::Motion& motion() { return ClientData::theme().motion; }

}  // namespace

const std::array<double, 4>& curve() {
  static const std::array<double, 4> points = [] {
    const auto& numbers = motion().curve;
    // The embedded document always holds four numbers (its test checks
    // that); fewer is a defective build, like a missing colour.
    if (numbers.size() < 4) {
      std::fprintf(stderr, "client-data/theme.json: motion.curve needs four numbers\n");
      std::abort();
    }
    return std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
  }();
  return points;
}

double sceneDuration() {
  static const double seconds = motion().scene;
  return seconds;
}

double sceneEnterDelay() {
  static const double seconds = motion().sceneEnterDelay;
  return seconds;
}

std::optional<Animation> animation(Kind kind, bool reduceMotion) {
  if (reduceMotion) return std::nullopt;
  double duration = 0;
  switch (kind) {
    case Kind::control:
      duration = motion().control;
      break;
    case Kind::navigation:
      duration = motion().navigation;
      break;
    case Kind::data:
      duration = motion().data;
      break;
  }
  return Animation{duration, curve(), 0};
}

std::optional<Animation> sceneRemoval(bool reduceMotion) {
  if (reduceMotion) return std::nullopt;
  return Animation{sceneDuration(), curve(), 0};
}

std::optional<Animation> sceneInsertion(bool reduceMotion) {
  if (reduceMotion) return std::nullopt;
  return Animation{sceneDuration(), curve(), sceneEnterDelay()};
}

}  // namespace kw::NativeMotion
