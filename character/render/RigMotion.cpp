#include "character/render/RigMotion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "character/render/RigResources.h"
#include "support/json/JSON.h"

namespace kw::render {

RigParameters::RigParameters(kwmModel* model) : model_(model) {}

int RigParameters::index(const std::string& id) const {
  const int count = kwmGetParameterCount(model_);
  const char* const* ids = kwmGetParameterIds(model_);
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(ids[i], id.c_str()) == 0) return i;
  }
  return -1;
}

float RigParameters::get(int index) const { return kwmGetParameterValues(model_)[index]; }
void RigParameters::set(int index, float value) const { kwmGetParameterValues(model_)[index] = value; }
float RigParameters::minimum(int index) const { return kwmGetParameterMinimumValues(model_)[index]; }
float RigParameters::maximum(int index) const { return kwmGetParameterMaximumValues(model_)[index]; }
float RigParameters::defaultValue(int index) const { return kwmGetParameterDefaultValues(model_)[index]; }

// ---- Eye blink -------------------------------------------------------------

namespace {

constexpr double kClosing = 0.1, kClosed = 0.05, kOpening = 0.15;

}  // namespace

RigEyeBlink::RigEyeBlink(std::vector<int> parameters, std::uint32_t seed)
    : parameters_(std::move(parameters)), state_(seed * 2654435761u + 0x9E3779B9u) {
  nextBlink_ = nextPause();
}

float RigEyeBlink::nextPause() {
  // xorshift32: small, and the same sequence everywhere.
  if (state_ == 0) state_ = 0x6D2B79F5u;
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return 2.5f + 3.5f * static_cast<float>(state_ >> 8) / 16777216.0f;
}

void RigEyeBlink::update(const RigParameters& values, float dt) {
  clock_ += std::max(0.0f, dt);
  const double t = clock_ - nextBlink_;
  if (t < 0) {
    openness_ = 1;
  } else if (t < kClosing) {
    openness_ = static_cast<float>(1 - t / kClosing);
  } else if (t < kClosing + kClosed) {
    openness_ = 0;
  } else if (t < kClosing + kClosed + kOpening) {
    openness_ = static_cast<float>((t - kClosing - kClosed) / kOpening);
  } else {
    openness_ = 1;
    nextBlink_ = clock_ + nextPause();
  }
  for (int p : parameters_) values.set(p, openness_);
}

// ---- Target point ------------------------------------------------------------

void RigTargetPoint::update(float dt) {
  if (!(dt > 0)) return;
  constexpr float kMaxSpeed = 4.0f, kAcceleration = kMaxSpeed / 0.15f;
  const float dx = targetX_ - x_, dy = targetY_ - y_;
  const float distance = std::hypot(dx, dy);
  if (distance < 1e-5f) {
    x_ = targetX_;
    y_ = targetY_;
    vx_ = vy_ = 0;
    return;
  }
  const float speed = std::min(kMaxSpeed, std::sqrt(2 * kAcceleration * distance));
  float ax = dx / distance * speed - vx_, ay = dy / distance * speed - vy_;
  const float change = std::hypot(ax, ay), limit = kAcceleration * dt;
  if (change > limit) {
    ax *= limit / change;
    ay *= limit / change;
  }
  vx_ += ax;
  vy_ += ay;
  x_ += vx_ * dt;
  y_ += vy_ * dt;
  // Passing the target ends the approach there.
  if ((targetX_ - x_) * dx + (targetY_ - y_) * dy <= 0) {
    x_ = targetX_;
    y_ = targetY_;
    vx_ = vy_ = 0;
  }
}

// ---- Physics -----------------------------------------------------------------

namespace {

[[noreturn]] void invalidPhysics() { throw RigLoadError("Invalid model physics"); }

float number(const JSONValue& v, const char* key, std::optional<float> fallback = std::nullopt) {
  const JSONValue* field = v.find(key);
  if (field == nullptr) {
    if (!fallback) invalidPhysics();
    return *fallback;
  }
  const std::optional<double> n = field->number();
  if (!n || !std::isfinite(*n)) invalidPhysics();
  return static_cast<float>(*n);
}

int parameter(const JSONValue& v, const RigParameters& values) {
  const JSONValue* id = v.find("id");
  if (id == nullptr || !id->isString()) invalidPhysics();
  return values.index(id->text());  // a parameter the model lacks is skipped
}

float normalized(const RigParameters& values, int p) {
  const float v = values.get(p), d = values.defaultValue(p);
  const float span = v >= d ? values.maximum(p) - d : d - values.minimum(p);
  return span > 0 ? (v - d) / span : 0;
}

constexpr float kDegrees = 57.29577951308232f;

}  // namespace

RigPhysics RigPhysics::parse(const std::string& text, const RigParameters& values) {
  const std::optional<JSONValue> doc = tryParseJSON(text);
  if (!doc || !doc->isObject() || doc->number("version", 0) != 1) invalidPhysics();
  RigPhysics physics;
  physics.subStep_ = number(*doc, "subStep", 1.0f / 120);
  physics.gravity_ = number(*doc, "gravity", 98.0f);
  if (!(physics.subStep_ >= 1.0f / 1000 && physics.subStep_ <= 0.1f)) invalidPhysics();
  const JSONValue* chains = doc->find("chains");
  if (chains == nullptr || !chains->isArray()) invalidPhysics();
  for (const JSONValue& c : chains->values()) {
    if (!c.isObject()) invalidPhysics();
    Chain chain;
    chain.shiftRange = number(c, "shiftRange", 1);
    chain.angleRange = number(c, "angleRange", 30);
    for (const JSONValue& in : c.list("inputs")) {
      const int p = parameter(in, values);
      const std::string kind = in.text("kind", "");
      if (kind != "shift" && kind != "angle") invalidPhysics();
      if (p >= 0) chain.inputs.push_back({p, kind == "angle", number(in, "weight")});
    }
    for (const JSONValue& pa : c.list("particles")) {
      Particle particle{};
      particle.length = number(pa, "length");
      particle.damping = number(pa, "damping", 0);
      particle.stiffness = number(pa, "stiffness", 0);
      if (particle.length < 0 || particle.damping < 0 || particle.stiffness < 0) invalidPhysics();
      chain.particles.push_back(particle);
    }
    if (chain.particles.size() < 2) invalidPhysics();
    for (const JSONValue& out : c.list("outputs")) {
      const int p = parameter(out, values);
      const float index = number(out, "particle");
      if (!(index >= 1 && index < static_cast<float>(chain.particles.size())) || std::floor(index) != index) {
        invalidPhysics();
      }
      if (p >= 0) chain.outputs.push_back({p, static_cast<int>(index), number(out, "scale")});
    }
    physics.chains_.push_back(std::move(chain));
  }
  return physics;
}

void RigPhysics::step(Chain& chain, float rootX, float rootAngle, float h) {
  const float restX = std::sin(rootAngle), restY = std::cos(rootAngle);
  Particle& root = chain.particles[0];
  root.vx = (rootX - root.x) / h;
  root.vy = 0;
  root.x = rootX;
  root.y = 0;
  for (std::size_t i = 1; i < chain.particles.size(); ++i) {
    Particle& p = chain.particles[i];
    const Particle& parent = chain.particles[i - 1];
    const float targetX = parent.x + restX * p.length, targetY = parent.y + restY * p.length;
    const float fx = (targetX - p.x) * p.stiffness, fy = gravity_ + (targetY - p.y) * p.stiffness;
    const float keep = std::max(0.0f, 1 - p.damping * h);
    p.vx = (p.vx + fx * h) * keep;
    p.vy = (p.vy + fy * h) * keep;
    const float oldX = p.x, oldY = p.y;
    float nx = p.x + p.vx * h - parent.x, ny = p.y + p.vy * h - parent.y;
    const float distance = std::hypot(nx, ny);
    if (distance > 0) {
      nx *= p.length / distance;
      ny *= p.length / distance;
    } else {
      nx = restX * p.length;
      ny = restY * p.length;
    }
    p.x = parent.x + nx;
    p.y = parent.y + ny;
    p.vx = (p.x - oldX) / h;
    p.vy = (p.y - oldY) / h;
  }
}

void RigPhysics::evaluate(const RigParameters& values, float dt) {
  for (Chain& chain : chains_) {
    float shift = 0, angle = 0;
    for (const Input& in : chain.inputs) {
      const float v = normalized(values, in.parameter) * in.weight;
      if (in.angle) {
        angle += v * chain.angleRange / kDegrees;
      } else {
        shift += v * chain.shiftRange;
      }
    }
    if (!settled_) {
      // Start hanging at rest, so the first frames do not swing.
      chain.particles[0].x = shift;
      for (std::size_t i = 1; i < chain.particles.size(); ++i) {
        Particle& p = chain.particles[i];
        p.x = chain.particles[i - 1].x + std::sin(angle) * p.length;
        p.y = chain.particles[i - 1].y + std::cos(angle) * p.length;
        p.vx = p.vy = 0;
      }
    }
    chain.pendingShift = shift;
    chain.pendingAngle = angle;
  }
  settled_ = true;
  pending_ += std::clamp(dt, 0.0f, 0.25f);
  while (pending_ >= subStep_) {
    for (Chain& chain : chains_) step(chain, chain.pendingShift, chain.pendingAngle, subStep_);
    pending_ -= subStep_;
  }
  for (const Chain& chain : chains_) {
    for (const Output& out : chain.outputs) {
      const Particle& p = chain.particles[static_cast<std::size_t>(out.particle)];
      const Particle& parent = chain.particles[static_cast<std::size_t>(out.particle) - 1];
      const float degrees = (std::atan2(p.x - parent.x, p.y - parent.y) - chain.pendingAngle) * kDegrees;
      values.set(out.parameter,
                 std::clamp(degrees * out.scale, values.minimum(out.parameter), values.maximum(out.parameter)));
    }
  }
}

}  // namespace kw::render
