#include "character/layers/PetSurroundingsFactors.h"

#include <cmath>

namespace kw {

namespace {

// Upper bound first, so that a NaN lands on it; then the lower bound.
double clampGaze(double v, double low, double high) {
  if (!(v < high)) v = high;
  if (v < low) v = low;
  return v;
}

}  // namespace

PetBodyRules::Gaze petWorkGaze(const PetBodyRules& rules, const std::optional<PetPoint>& workPoint,
                               const PetPoint& face, double toward) {
  if (!workPoint) {
    // The loader refuses a document without the "work" gaze.
    auto it = rules.gaze.find("work");
    return it == rules.gaze.end() ? PetBodyRules::Gaze{} : it->second;
  }
  const PetWorkGazeRules& g = rules.workGaze;
  const double dx = (workPoint->x - face.x) * toward;
  const double dy = workPoint->y - face.y;
  const double ex = clampGaze(dx / g.distance * g.eyeX, g.minX, g.maxX);
  const double ey = clampGaze(dy / g.distance * g.eyeY, g.minY, g.maxY);
  PetBodyRules::Gaze gaze;
  gaze.x = g.headX * ex;
  gaze.y = g.headY * ey;
  gaze.wx = ex;
  gaze.wy = ey;
  return gaze;
}

PetSurroundingsFactors petSurroundingsFactors(const PetBodyRules& rules,
                                              const std::optional<PetSurroundingsInput>& input) {
  PetSurroundingsFactors factors;
  if (!input) return factors;
  const PetNightRules& night = rules.night;
  const bool evening = night.eveningStart <= input->hour && input->hour < night.eveningEnd;
  const bool late = input->hour >= night.lateStart || input->hour < night.lateEnd;
  const bool idle = input->idleSeconds >= rules.idle.after;
  const double eveningAmp = evening ? night.amplitude : 1.0;

  if (input->typing && (!idle || input->dozing)) {
    factors.tempo = late ? rules.typing.interval / night.frequency : rules.typing.interval;
    factors.amplitude = evening ? rules.typing.amplitude * night.amplitude : rules.typing.amplitude;
    factors.ambientAmplitude = eveningAmp;
    factors.youWeight = 0;
  } else {
    factors.tempo = late ? 1 / night.frequency : 1.0;
    factors.amplitude = eveningAmp;
    factors.ambientAmplitude = eveningAmp;
    factors.youWeight = idle && !input->dozing ? rules.idle.youWeight : 0.0;
  }
  return factors;
}

std::int64_t petFrameRate(const PetBodyRules& rules, bool acting, bool lively, std::span<const double> velocities,
                          bool speaking, bool carried, std::int64_t floor) {
  bool active = acting || lively || speaking || carried;
  for (std::size_t i = 0; !active && i < velocities.size(); ++i) {
    active = std::fabs(velocities[i]) >= rules.frameRate.velocity;  // a NaN never counts
  }
  const std::int64_t fps = active ? rules.frameRate.active : rules.frameRate.rest;
  return fps > floor ? fps : floor;
}

}  // namespace kw
