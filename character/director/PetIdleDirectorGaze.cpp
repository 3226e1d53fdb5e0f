#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/layers/PetSurroundingsFactors.h"
#include "support/base/Numeric.h"

namespace kw {

// Where the character looks, how its eyes get there, and when it blinks.

namespace {

constexpr double pi = 3.14159265358979323846;

const PetBodyRules::Gaze& gazeRecord(const PetBodyRules& rules, const std::string& name) {
  static const PetBodyRules::Gaze none;
  auto it = rules.gaze.find(name);
  return it == rules.gaze.end() ? none : it->second;
}

PetBodyRules::Gaze targetPoint(const PetBodyRules& rules, const std::string& name,
                               const std::optional<PetSurroundingsInput>& surroundings) {
  if (name == "work" && surroundings) {
    return petWorkGaze(rules, surroundings->workPoint, surroundings->face, surroundings->toward);
  }
  return gazeRecord(rules, name);
}

}  // namespace

void PetIdleDirector::gazeChoice(FrameState& f) {
  const double t = f.t;
  const auto& engine = rules.engine;
  const auto& variation = rules.gazeVariation;
  if (!f.io.gaze && !still && !minimal_ && t >= gazeUntil) {
    const std::string previous = gaze;
    const double previousBlinkAt = blinkAt;
    const double previousStall = stallUntil;
    const std::string picked = pick(mix());
    if (!picked.empty()) gaze = picked;

    const std::vector<double>& range = f.m->gazeDwell ? *f.m->gazeDwell : f.tempo->dwell;
    double dwell = between(range) / f.p.tempo;
    if (gaze == "you") dwell *= f.p.youDwell;
    const double r = gazeR.next();
    bool glance = false;
    if (!f.m->gazeDwell) {
      if (r < variation.glanceChance) {
        dwell = gazeR.between(variation.glanceDuration);
        glance = true;
      } else {
        dwell *=
            r < variation.glanceChance + variation.longChance ? variation.longMultiplier : variation.dwellMultiplier;
      }
    }
    if (gaze == "you") {
      gazeJitter = {0, 0};
    } else {
      const double jx = gazeR.between(variation.jitterX);
      const double jy = gazeR.between(variation.jitterY);
      gazeJitter = {jx, jy};
    }
    if (!glance) {
      headGaze = gaze;
      headJitter = gazeJitter;
    }
    gazeUntil = t + std::max(engine.dwellMin, dwell);
    if (!f.m->gazeDwell && f.tempo->stalls && random() < engine.stallChance) {
      stallUntil = t + engine.stallStart + random() * engine.stallSpread;
    }

    const auto& now = gazeRecord(rules, gaze);
    const auto& before = gazeRecord(rules, previous);
    const double distance = std::fabs(now.wx - before.wx) + std::fabs(now.wy - before.wy);
    if (distance > engine.gazeBlinkDistance) {
      if (random() < engine.gazeBlinkChance && t - blinkAt > engine.gazeBlinkInterval) blinkAt = t;
    }
    NativePetBodyEvent event("pet.gaze", "debug", gaze);
    if (blinkAt != previousBlinkAt) {
      event.status = "blink";
    } else if (stallUntil != previousStall) {
      event.status = "stall";
    }
    event.durationMs = (gazeUntil - t) * 1000;
    recordBody(std::move(event));

    if (!f.yielding && t >= greetAfter && gaze == "you" && previous != "you" && f.pf.greet != 0 &&
        rules.actions.count("browFlash")) {
      push("browFlash", t + engine.greetDelay, f.pf.greet, "greet", nullptr);
      greetAfter = t + habitCooldown();
    }
    if (previous == "you" && gaze != "you" && f.f->mouth >= 0 && random() < f.pf.leak) {
      const double side = random() < engine.leakSideChance ? 1 : -1;
      if (!f.yielding && t >= leakAfter && rules.actions.count("leakSmile")) {
        push("leakSmile", t + engine.leakDelay, side, "leak", nullptr);
        leakAfter = t + habitCooldown();
      }
    }
  }

  f.eyeTarget = minimal_ ? std::string("you") : f.io.gaze ? *f.io.gaze : gaze;
  const PetBodyRules::Gaze point = targetPoint(rules, f.eyeTarget, surroundings);
  f.targetX = point.x;
  f.targetY = point.y;
  f.targetWX = point.wx;
  f.targetWY = point.wy;
}

void PetIdleDirector::eyeMotion(FrameState& f, double dt) {
  const double t = f.t;
  const auto& engine = rules.engine;
  if (!minimal_ && t >= nextMicro) {
    if (f.eyeTarget == "work" && surroundings && surroundings->typing) {
      const std::int64_t steps = std::max<std::int64_t>(1, kw::clampedInt64(std::trunc(engine.readSteps), 1, 1 << 20));
      readStep = (readStep + 1) % steps;
      microX = (static_cast<double>(readStep) - engine.readCenter) * engine.readDegrees;
      microY = 0;
      nextMicro = t + engine.readInterval + random() * engine.readSpread;
    } else {
      const double a = random();
      const double b = random();
      const double c = random();
      microX = (a - engine.microCenter) * engine.microX;
      microY = (b - engine.microCenter) * engine.microY;
      nextMicro = t + engine.microInterval + c * engine.microSpread;
    }
  }
  double x = f.targetWX;
  double y = f.targetWY;
  if (!minimal_) {
    x = f.targetWX + microX + f.layer["ex"];
    y = f.targetWY + microY;
    if (f.headOwnGaze) {
      x += gazeJitter.x;
      y += gazeJitter.y;
    }
  }
  const double k = std::min(1.0, dt / engine.saccade);
  eyeX += (x - eyeX) * k;
  eyeY += (y - eyeY) * k;

  const double v = std::max(f.layer["look"], f.layer["toYou"]);
  double goal = v;
  if (f.eyeTarget == "you" && std::fabs(eyeX - x) < engine.onYouDegrees) goal = 1;
  wYou += (goal - wYou) * std::min(1.0, dt / engine.onYouTime);
  f.lookValue = v;
}

void PetIdleDirector::blinks(FrameState& f) {
  const double t = f.t;
  const auto& engine = rules.engine;
  if (t >= nextBlink) {
    blinkAt = t;
    nextBlink = t + between(f.tempo->blink) / f.p.tempo / f.f->blink;
    if (f.m->tempo == "quick" && random() < engine.doubleChance) {
      doubleAt = t + f.blinkDuration + engine.doubleInterval;
    }
  }
  if (t >= doubleAt) {
    blinkAt = t;
    doubleAt = std::numeric_limits<double>::infinity();
  }
  bool suppressed = false;
  for (const auto& frame : f.expressionFrames) {
    if (frame.noBlink != 0) suppressed = true;
  }
  f.blinkFactor = 1;
  if (!suppressed) {
    const double a = t - blinkAt;
    const double b = f.blinkDuration;
    if (a < b) f.blinkFactor = 1 + std::sin(-pi * a / b);
  }
}

}  // namespace kw
