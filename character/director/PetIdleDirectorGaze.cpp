#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/layers/PetSurroundingsFactors.h"
#include "support/base/Numeric.h"

// Where the character looks, how its eyes get there, and when it blinks.

namespace kw {

namespace {

constexpr double pi = 3.14159265358979323846;

}  // namespace

double petBlinkClosure(double elapsed, double duration, double closeShare) {
  if (!(elapsed >= 0 && elapsed < duration)) return 0;
  // Lids fall quickly and rise more slowly: a quarter sine down over the
  // closing share, a quarter cosine up over the rest. At a share of one
  // half the two meet in the plain half sine.
  const double closing = duration * closeShare;
  if (elapsed < closing) return std::sin(pi / 2 * elapsed / closing);
  return std::cos(pi / 2 * (elapsed - closing) / (duration - closing));
}

void PetIdleDirector::gazeChoice(FrameState& f) {
  const double t = f.t;
  const auto& engine = rules_.engine;
  const auto& variation = rules_.gazeVariation;
  auto& eyes = eyes_;
  const bool minimal = controls_.minimal;
  // A user back from an absence is greeted the next time the eyes find them.
  if (const auto& around = controls_.surroundings;
      around && around->returnedAfterSeconds &&
      *around->returnedAfterSeconds >= rules_.expressionRules.surroundings.away) {
    eyes.greetOwed = true;
  }
  if (!f.io.gaze && !controls_.still && !minimal && t >= eyes.gazeUntil) {
    const std::string_view previous = eyes.gaze;
    const PetBodyRules::Gaze& before = *eyes.gazeRecord;
    const double previousBlinkAt = eyes.blinkAt;
    const double previousStall = eyes.stallUntil;
    mixInto(gazeMix_);
    const std::string_view picked = pick(std::span<const std::pair<std::string_view, double>>(gazeMix_));
    if (!picked.empty()) {
      // The rules' own name: the mix may hold the director's literals.
      auto point = resolved_->gazes.find(picked);
      eyes.gaze = point == resolved_->gazes.end() ? name(picked) : point->first;
      eyes.gazeRecord = &gazePoint(picked);
    }
    const bool atYou = eyes.gaze == "you";

    const PetBodyRules::Mood& m = *f.m->mood;
    const std::vector<double>& range = m.gazeDwell ? *m.gazeDwell : f.m->tempo->dwell;
    double dwell = between(range) / f.p->tempo;
    if (atYou) dwell *= f.p->youDwell;
    const double r = streams_.gaze.next();
    bool glance = false;
    if (!m.gazeDwell) {
      if (r < variation.glanceChance) {
        dwell = streams_.gaze.between(variation.glanceDuration);
        glance = true;
      } else {
        dwell *=
            r < variation.glanceChance + variation.longChance ? variation.longMultiplier : variation.dwellMultiplier;
      }
    }
    if (atYou) {
      eyes.gazeJitter = {0, 0};
    } else {
      const double jx = streams_.gaze.between(variation.jitterX);
      const double jy = streams_.gaze.between(variation.jitterY);
      eyes.gazeJitter = {jx, jy};
    }
    if (!glance) {
      eyes.headGaze = eyes.gaze;
      eyes.headGazeRecord = eyes.gazeRecord;
      eyes.headJitter = eyes.gazeJitter;
    }
    eyes.gazeUntil = t + std::max(engine.dwellMin, dwell);
    if (!m.gazeDwell && f.m->tempo->stalls && random() < engine.stallChance) {
      eyes.stallUntil = t + engine.stallStart + random() * engine.stallSpread;
    }

    const PetBodyRules::Gaze& now = *eyes.gazeRecord;
    const double distance = std::fabs(now.wx - before.wx) + std::fabs(now.wy - before.wy);
    if (distance > engine.gazeBlinkDistance) {
      if (random() < engine.gazeBlinkChance && t - eyes.blinkAt > engine.gazeBlinkInterval) eyes.blinkAt = t;
    }
    PetLayerEvent event{"pet.gaze", "debug", eyes.gaze};
    if (eyes.blinkAt != previousBlinkAt) {
      event.status = "blink";
    } else if (eyes.stallUntil != previousStall) {
      event.status = "stall";
    }
    event.durationMs = (eyes.gazeUntil - t) * 1000;
    recordBody(event);

    // The brow flash greets: after an absence, or when the eyes come back
    // after a long while elsewhere; an ordinary glance back is no greeting.
    const bool unseenLong = t - eyes.youLeftAt >= rules_.rhythm.greetUnseen;
    if (!f.yielding && t >= eyes.greetAfter && atYou && previous != "you" && (unseenLong || eyes.greetOwed) &&
        f.pf.greet != 0 && actionNamed("browFlash")) {
      push("browFlash", t + engine.greetDelay, f.pf.greet, PetActionReason::greet, nullptr);
      eyes.greetAfter = t + habitCooldown();
      eyes.greetOwed = false;
    }
    if (previous == "you" && !atYou) eyes.youLeftAt = t;
    if (previous == "you" && !atYou && f.m->face->mouth >= 0 && random() < f.pf.leak) {
      const double side = random() < engine.leakSideChance ? 1 : -1;
      if (!f.yielding && t >= eyes.leakAfter && actionNamed("leakSmile")) {
        push("leakSmile", t + engine.leakDelay, side, PetActionReason::leak, nullptr);
        eyes.leakAfter = t + habitCooldown();
      }
    }
  }

  if (minimal) {
    f.eyeTarget = resolved_->youGaze;
  } else if (f.io.gaze) {
    f.eyeTarget = &gazePoint(*f.io.gaze);
  } else {
    f.eyeTarget = eyes.gazeRecord;
  }
  const auto& surroundings = controls_.surroundings;
  const PetBodyRules::Gaze point =
      f.eyeTarget == resolved_->workGaze && surroundings
          ? petWorkGaze(rules_, surroundings->workPoint, surroundings->face, surroundings->toward)
          : *f.eyeTarget;
  f.targetX = point.x;
  f.targetY = point.y;
  f.targetWX = point.wx;
  f.targetWY = point.wy;
}

void PetIdleDirector::eyeMotion(FrameState& f, double dt) {
  const double t = f.t;
  const auto& engine = rules_.engine;
  auto& eyes = eyes_;
  const bool minimal = controls_.minimal;
  const auto& surroundings = controls_.surroundings;
  if (!minimal && t >= eyes.nextMicro) {
    if (f.eyeTarget == resolved_->workGaze && surroundings && surroundings->typing) {
      const std::int64_t steps = std::max<std::int64_t>(1, kw::clampedInt64(std::trunc(engine.readSteps), 1, 1 << 20));
      eyes.readStep = (eyes.readStep + 1) % steps;
      eyes.microX = (static_cast<double>(eyes.readStep) - engine.readCenter) * engine.readDegrees;
      eyes.microY = 0;
      eyes.nextMicro = t + engine.readInterval + random() * engine.readSpread;
    } else {
      const double a = random();
      const double b = random();
      const double c = random();
      eyes.microX = (a - engine.microCenter) * engine.microX;
      eyes.microY = (b - engine.microCenter) * engine.microY;
      eyes.nextMicro = t + engine.microInterval + c * engine.microSpread;
    }
  }
  double x = f.targetWX;
  double y = f.targetWY;
  if (!minimal) {
    x = f.targetWX + eyes.microX + f.layer[PetLayerChannel::ex];
    y = f.targetWY + eyes.microY;
    if (f.headOwnGaze) {
      x += eyes.gazeJitter.x;
      y += eyes.gazeJitter.y;
    }
  }
  const double k = std::min(1.0, dt / engine.saccade);
  eyes.eyeX += (x - eyes.eyeX) * k;
  eyes.eyeY += (y - eyes.eyeY) * k;

  const double v = std::max(f.layer[PetLayerChannel::look], f.layer[PetLayerChannel::toYou]);
  double goal = v;
  if (f.eyeTarget == resolved_->youGaze && std::fabs(eyes.eyeX - x) < engine.onYouDegrees) goal = 1;
  eyes.wYou += (goal - eyes.wYou) * std::min(1.0, dt / engine.onYouTime);
  f.lookValue = v;
}

void PetIdleDirector::blinks(FrameState& f) {
  const double t = f.t;
  const auto& engine = rules_.engine;
  auto& eyes = eyes_;
  if (t >= eyes.nextBlink) {
    eyes.blinkAt = t;
    eyes.nextBlink = t + between(f.m->tempo->blink) / f.p->tempo / f.m->face->blink;
    if (f.m->quick && random() < engine.doubleChance) {
      eyes.doubleAt = t + f.blinkDuration + engine.doubleInterval;
    }
  }
  if (t >= eyes.doubleAt) {
    eyes.blinkAt = t;
    eyes.doubleAt = std::numeric_limits<double>::infinity();
  }
  bool suppressed = false;
  for (const auto& frame : f.expressionFrames) {
    if (frame.noBlink != 0) suppressed = true;
  }
  f.blinkFactor = 1;
  if (!suppressed) f.blinkFactor = 1 - petBlinkClosure(t - eyes.blinkAt, f.blinkDuration, rules_.rhythm.blinkClose);
}

}  // namespace kw
