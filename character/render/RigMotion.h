#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "character/rig/ModelCore.h"

// The rig framework's own animation helpers: eye blink, the target-point
// follower and physics. Each works on the values of one model instance.
namespace kw::render {

// Parameter access by id on a model instance.
class RigParameters {
 public:
  explicit RigParameters(kwmModel* model);
  int index(const std::string& id) const;  // -1 when the model lacks it
  float get(int index) const;
  void set(int index, float value) const;  // the update clamps it to the range
  float minimum(int index) const;
  float maximum(int index) const;
  float defaultValue(int index) const;

 private:
  kwmModel* model_;
};

// Blinks the eye parameters now and then: closes in 0.1 s, stays shut for
// 0.05 s and opens in 0.15 s; the pauses between blinks come from a seeded
// sequence (2.5 to 6 s), so a model blinks the same way on every machine.
class RigEyeBlink {
 public:
  RigEyeBlink(std::vector<int> parameters, std::uint32_t seed);
  void update(const RigParameters& values, float dt);
  float openness() const { return openness_; }

 private:
  float nextPause();
  std::vector<int> parameters_;
  std::uint32_t state_;
  double clock_ = 0, nextBlink_;
  float openness_ = 1;
};

// Follows a target point in [-1, 1]² at a limited speed, speeding up over
// 0.15 s and easing in so that it settles without overshoot.
class RigTargetPoint {
 public:
  void set(float x, float y) {
    targetX_ = x;
    targetY_ = y;
  }
  void update(float dt);
  float x() const { return x_; }
  float y() const { return y_; }

 private:
  float targetX_ = 0, targetY_ = 0, x_ = 0, y_ = 0, vx_ = 0, vy_ = 0;
};

// Damped pendulum chains (format in README.md), stepped at a fixed rate so
// that the motion does not depend on the frame rate.
class RigPhysics {
 public:
  // Throws RigLoadError("Invalid model physics") on a bad document.
  static RigPhysics parse(const std::string& text, const RigParameters& values);
  void evaluate(const RigParameters& values, float dt);

  struct Input {
    int parameter;
    bool angle;  // else a sideways shift of the chain's root
    float weight;
  };
  struct Particle {
    float length, damping, stiffness;
    float x = 0, y = 0, vx = 0, vy = 0;
  };
  struct Output {
    int parameter;
    int particle;  // the segment ending at this particle
    float scale;   // parameter units per degree
  };
  struct Chain {
    std::vector<Input> inputs;
    std::vector<Particle> particles;
    std::vector<Output> outputs;
    float shiftRange = 1, angleRange = 30;
    float pendingShift = 0, pendingAngle = 0;  // this frame's root
  };

 private:
  void step(Chain& chain, float rootX, float rootAngle, float h);
  std::vector<Chain> chains_;
  float subStep_ = 1.0f / 120;
  float gravity_ = 9.8f;
  double pending_ = 0;
  bool settled_ = false;
};

}  // namespace kw::render
