#include <algorithm>
#include <cmath>
#include <limits>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/layers/PetSurroundingsFactors.h"
#include "support/base/Numeric.h"

namespace kw {

// The frame pipeline and the speech steps within it.

namespace {

double smoothstep(double x) {
  const double y = std::clamp(x, 0.0, 1.0);
  return y * y * (3 - 2 * y);
}

bool isTrue(const std::optional<bool>& flag) { return flag.value_or(false); }

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

PetCompiledSpeech* currentPlanOf(const std::vector<std::shared_ptr<PetCompiledSpeech>>& plans, double t) {
  for (const auto& plan : plans) {
    if (plan->startAt <= t && plan->release > t) return plan.get();
  }
  return nullptr;
}

}  // namespace

PetIdleOutput PetIdleDirector::frame(double t, double dt, const PetInteractionInput& input) {
  FrameState f;
  f.t = t;
  f.dt = dt;
  time = t;

  const std::string visible = effectivePersona();
  if (visible != burstPersona) {
    burst.clear();
    burstPersona = visible;
  }

  f.liveSpeech = input.speech && input.speech->active;
  speechBookkeeping(f, input);
  transitionEvents(t);
  speechFaceEvents(f, input);

  if (f.plan || f.cancelWindow) {
    PetInteractionInput withoutSpeech = input;
    withoutSpeech.speech.reset();
    f.io = interactions->frame(rules, t, visible, withoutSpeech);
  } else {
    f.io = interactions->frame(rules, t, visible, input);
  }

  if (f.plan) plannedSpeechChannels(f, dt);
  speechQueue(f);
  collectBodyEvents(interactions->drainBodyEvents());

  const bool reacting = !reactionNames().empty();
  controlsGaze = minimal_ || f.io.gaze || f.io.channels.count("look") || f.io.channels.count("toYou") || reacting;

  bodyTargetAndBlend(f);

  f.engaged = f.io.speaking || f.io.busy || !f.io.channels.empty() || f.io.gaze || isTrue(input.thinking) ||
              input.coaxTurn.value_or(0) > 0 || reacting;
  bool yielding = f.cancelWindow || quiet || f.io.speaking || f.io.busy || isTrue(input.thinking);
  if (!yielding) yielding = input.coaxTurn && *input.coaxTurn > 0;
  if (wasYielding && !yielding) nextAction = std::max(nextAction, t + rules.engine.reactionPause);
  wasYielding = yielding;
  f.yielding = yielding;

  for (const auto& [name, side] : f.io.actions) push(name, t, side, "interaction", nullptr);
  if (f.io.blink && !minimal_) blinkAt = t;

  f.factors = petSurroundingsFactors(rules, surroundings);
  surroundingsStep(f);

  if (!starCelebrated && sticker && *sticker == rules.restStickers.star && t >= rules.engine.stickerAt) {
    starCelebrated = true;
    if (!f.engaged && !still && !minimal_) {
      auto it = rules.expressionRules.surroundings.actions.find("star");
      if (it != rules.expressionRules.surroundings.actions.end() && rules.actions.count(it->second)) {
        push(it->second, t, 1, "expression_surroundings", nullptr);
      }
    }
  }

  triggersStep(f, input);

  f.p = P();
  f.pf = minimalAdjusted(PF());
  f.m = &M();
  f.f = &F();
  f.tempo = &T();
  f.gain = gain();
  f.blinkDuration = f.m->tempo == "broken" ? rules.engine.blinkBroken : rules.engine.blinkDuration;

  gazeChoice(f);
  headAndSpring(f, dt);
  burstsStep(f, input);
  actionLayer(f);
  if (f.yielding) nextAction = std::max(nextAction, t + rules.engine.reactionPause);
  idleMotionAndFace(f, dt);
  blinks(f);

  PetIdleOutput out;
  assemble(f, out);

  {
    bool acting = false;
    for (const auto& a : active) {
      if (a.start <= t) acting = true;
    }
    bool lively = f.engaged;
    if (f.surroundingsOutput) {
      lively = lively || !f.surroundingsOutput->events.empty() || f.surroundingsOutput->cursor.following ||
               f.surroundingsOutput->cursor.turn > 0;
    }
    std::vector<double> velocities;
    velocities.reserve(vel.size());
    for (const auto& [channel, v] : vel) velocities.push_back(v);
    renderFPS = petFrameRate(rules, acting, lively, velocities, f.io.speaking, input.carry && input.carry->active, 0);
  }
  snapshot(f, dt, input);
  physicsAndFades(f, dt, input, out);
  finalOverlays(f, out);
  return out;
}

const PetCompiledSpeech* PetIdleDirector::currentPlan(double t) const { return currentPlanOf(speechPlans, t); }

bool PetIdleDirector::inCancelWindow(double t) const {
  return speechCancellation && t <= speechCancellation->at + speechDuration("cancelRelease");
}

void PetIdleDirector::speechBookkeeping(FrameState& f, const PetInteractionInput& input) {
  const double t = f.t;
  const double holdSeconds = rules.speechMoodHold.seconds;
  if (speechCancellation && t > speechCancellation->at + speechDuration("cancelRelease") && f.liveSpeech) {
    speechCancellation.reset();
  }
  f.plan = currentPlanOf(speechPlans, t);
  f.cancelWindow = inCancelWindow(t);

  if (pendingHold && pendingHold->at <= t) {
    speechHold = MoodHold{pendingHold->mood, pendingHold->at + holdSeconds};
    pendingHold.reset();
  }
  if (!f.plan && !f.cancelWindow) {
    if (!f.liveSpeech) {
      if (legacyHoldMood) speechHold = MoodHold{*legacyHoldMood, t + holdSeconds};
      legacyHoldMood.reset();
    } else if (rules.findMood(input.speech->mood)) {
      legacyHoldMood = input.speech->mood;
    } else {
      legacyHoldMood.reset();
    }
  } else {
    legacyHoldMood.reset();
  }
  if (speechHold && speechHold->until <= t) speechHold.reset();
  plannedSpeechOwnsMouth = f.plan || (speechCancellation && (f.cancelWindow || !f.liveSpeech));

  std::optional<std::string> frameMood;
  if (f.plan) {
    frameMood = f.plan->segment.mood;
  } else if (f.liveSpeech) {
    frameMood = input.speech->mood;
  } else if (speechHold && t < speechHold->until) {
    frameMood = speechHold->mood;
  }
  if (frameMood && !rules.findMood(*frameMood)) frameMood.reset();
  speechFrameMood = frameMood;
}

void PetIdleDirector::transitionEvents(double t) {
  if (!transition) return;
  const std::string kind = transition->fromID + ":" + persona;
  if (!transitionSwitched && t - transition->at >= rules.personaTransition.switchAt) {
    transitionSwitched = true;
    NativePetBodyEvent event("pet.transition", "info", kind);
    event.status = "switch";
    recordBody(std::move(event));
    recordBody(NativePetBodyEvent("pet.state", "info"));
  }
  if (!transitionEnded && t - transition->at >= rules.personaTransition.duration) {
    transitionEnded = true;
    NativePetBodyEvent event("pet.transition", "info", kind);
    event.status = "end";
    recordBody(std::move(event));
  }
}

void PetIdleDirector::speechFaceEvents(FrameState& f, const PetInteractionInput& input) {
  auto recordEnd = [&] {
    NativePetBodyEvent event("pet.speech", "info", lastSpeechBodyMood);
    event.status = "end";
    recordBody(std::move(event));
    speechFaceActive = false;
  };
  std::optional<std::string> m;
  if (f.plan) {
    m = faceMood();
  } else {
    if (loggedSpeechPart && speechFaceActive) recordEnd();
    if (!f.cancelWindow) {
      if (f.liveSpeech) {
        m = faceMood();
      } else if (bodySpeechMood) {
        m = bodySpeechMood;
      }
    }
    if (!m && speechFaceActive) recordEnd();
  }
  if (m) {
    const bool same = speechFaceActive && lastSpeechBodyMood == m && (!f.plan || f.plan == loggedSpeechPart.get());
    if (!same) {
      lastSpeechBodyMood = m;
      NativePetBodyEvent event("pet.speech", "info", m);
      event.status = "start";
      recordBody(std::move(event));
    }
    speechFaceActive = true;
  }
  loggedSpeechPart.reset();
  if (f.plan) {
    for (const auto& plan : speechPlans) {
      if (plan.get() == f.plan) loggedSpeechPart = plan;
    }
  }
  f.speechFaceMood = m;
}

void PetIdleDirector::plannedSpeechChannels(FrameState& f, double dt) {
  PetCompiledSpeech& p = *f.plan;
  const double t = f.t;
  const auto& plan = rules.speechPlan;
  const auto& mouth = plan.mouth;
  f.io.speaking = true;
  f.io.gaze = p.aside() ? p.asideGaze : std::string("you");

  double e = 0;
  if (t - p.begin >= 0 && t < p.end && p.segment.envelope && !p.segment.envelope->empty()) {
    const auto& envelope = *p.segment.envelope;
    const double index = std::floor((t - p.begin) / p.frameStep);
    const auto last = static_cast<std::int64_t>(envelope.size()) - 1;
    e = envelope[static_cast<std::size_t>(kw::clampedInt64(index, 0, last))];
  }
  auto capIt = mouth.caps.find(p.energy);
  double cap = capIt == mouth.caps.end() ? 1 : capIt->second;
  if (p.aside()) cap *= plan.aside.at("mouthMultiplier");
  const double target = std::min(cap, std::max(0.0, (e - mouth.threshold) * mouth.gain));
  const double tau = target > p.lip ? mouth.attack : mouth.release;
  p.lip += (target - p.lip) * (1 - std::exp(-dt / tau));
  if (e <= mouth.threshold) p.lip = 0;
  f.io.lip = p.lip;

  const double letGo = p.first ? 0 : 1 - smoothstep((t - p.startAt) / plan.aside.at("letGo"));
  double look = 0;
  double facing = 0;
  if (p.aside()) {
    look = letGo > plan.aside.at("lookThreshold") ? 1 : 0;
    facing = letGo;
  } else {
    if (t < p.end) {
      look = 1;
    } else if (p.prickly) {
      look = 0;
    } else if (p.last) {
      look = 1 - smoothstep((t - p.end - p.hold) / plan.releaseDuration);
    } else {
      look = 1;
    }
    if (t < p.end) {
      facing = p.first ? smoothstep((t - p.startAt) / plan.facingDuration) : 1;
    } else {
      facing = p.prickly ? 0 : look;
    }
  }
  f.io.channels["look"] = look;
  f.io.channels["toYou"] = plan.facingPull * facing;

  bool away = false;
  for (const auto& gesture : p.queue) {
    if (contains(plan.awayActions, gesture.name) && t >= gesture.at && t < gesture.at + gesture.d) away = true;
  }
  for (const auto& a : active) {
    if (!contains(plan.awayActions, a.name)) continue;
    if (t >= a.start && t < a.start + a.d && (!a.until || t < *a.until)) away = true;
  }
  if (away) {
    f.io.channels["look"] = 0;
    f.io.channels["toYou"] = 0;
  }
}

void PetIdleDirector::speechQueue(FrameState& f) {
  const double t = f.t;
  std::erase_if(active, [&](const Active& a) {
    return isExpressionAction(a.name) && (still || minimal_ || (f.io.speaking && a.reason != "expression_speech"));
  });
  // Starting a gesture never touches the plan list, so holding the plans by
  // shared pointer keeps them alive across `push`.
  const auto plans = speechPlans;
  for (const auto& plan : plans) {
    while (!plan->queue.empty() && plan->queue.front().at <= t) {
      PetSpeechAction gesture = std::move(plan->queue.front());
      plan->queue.erase(plan->queue.begin());
      const double endAt =
          std::min(gesture.at + gesture.d, gesture.until.value_or(std::numeric_limits<double>::infinity()));
      if (!still && !minimal_ && t < endAt) {
        const std::string reason = isExpressionAction(gesture.name) ? "expression_speech" : "speech";
        push(gesture.name, gesture.at, gesture.side, reason, &gesture);
      }
    }
  }
}

void PetIdleDirector::bodyTargetAndBlend(FrameState& f) {
  const double t = f.t;
  double w = 0;
  if (!minimal_ && !f.speechFaceMood && weatherScore && std::isfinite(*weatherScore)) {
    auto it = rules.weatherContour.find(intensity);
    const double contour = it == rules.weatherContour.end() ? 0 : it->second;
    w = contour * (*weatherScore < 0 ? -1 : 1);
  }
  std::map<std::string, double> body = bodyTarget();
  body["y"] += w;
  if (!minimal_) {
    auto value = [&](const std::string& name) -> std::optional<double> {
      auto it = rules.intensity.find(name);
      if (it == rules.intensity.end()) return std::nullopt;
      return it->second;
    };
    if (faceMood() != blendedMood || value(intensity) != value(blendedIntensity) || w != blendedWeatherOffset) {
      moodBlend = MoodBlend{t, bodyState};
    }
  } else {
    moodBlend.reset();
  }
  blendedMood = faceMood();
  blendedIntensity = intensity;
  blendedWeatherOffset = w;
  double s = 1;
  if (moodBlend) {
    const double u = std::clamp((t - moodBlend->at) / rules.engine.moodBlend, 0.0, 1.0);
    s = u * u * (3 - 2 * u);
  }
  if (moodBlend && s < 1) {
    for (auto& [key, value] : body) {
      auto from = moodBlend->from.find(key);
      if (from != moodBlend->from.end()) value = from->second + s * (value - from->second);
    }
  }
  bodyState = std::move(body);
  if (s == 1) moodBlend.reset();
}

void PetIdleDirector::surroundingsStep(FrameState& f) {
  const double t = f.t;
  if (!surroundings) {
    const bool suppress = f.engaged || minimal_ ? true : t < restingUntil;
    PetRestStickers rest = surrounding.restStickers(rules, t, mood, intensity, suppress);
    for (const auto& [key, value] : rest.stickers) f.io.stickers[key] = value;
    f.meshStickers = rest.meshStickers;
    f.hasMeshStickers = true;
    collectBodyEvents(surrounding.drainBodyEvents());
    return;
  }
  const PetSurroundingsInput& around = *surroundings;
  f.surroundingsOutput = surrounding.frame(rules, t, personaInEffect(t), mood, intensity, around, f.engaged);
  collectBodyEvents(surrounding.drainBodyEvents());
  const PetSurroundingsOutput& out = *f.surroundingsOutput;
  cursorFocus = {out.cursor.following, out.cursor.duration};
  for (const auto& name : out.events) {
    if (isExpressionAction(name)) {
      if (!f.engaged && !still && !minimal_ && !isTrue(around.blocked) && !around.dozing) {
        push(name, t, 1, "expression_surroundings", nullptr);
      }
    } else if (rules.actions.count(name)) {
      push(name, t, 1, "interaction", nullptr);
    } else {
      events.push_back(Event{name, t, std::nullopt});
      compactEvents();
    }
  }
  auto toYou = f.io.channels.find("toYou");
  const double toYouValue = toYou == f.io.channels.end() ? 0 : toYou->second;
  f.io.channels["toYou"] = std::max(toYouValue, out.cursor.turn);
  f.io.channels["ex"] += out.cursor.eye;
  for (const auto& [key, value] : out.stickers) f.io.stickers[key] = value;
  f.meshStickers = out.meshStickers;
  f.hasMeshStickers = true;
}

void PetIdleDirector::triggersStep(FrameState& f, const PetInteractionInput& input) {
  const double t = f.t;
  PetExpressionTriggers::Flags flags;
  flags.speaking = f.io.speaking;
  flags.resting =
      f.engaged || (surroundings && (isTrue(surroundings->blocked) || surroundings->dozing)) ? true : t < restingUntil;
  flags.still = still || minimal_;
  const auto triggered = expressionTriggers.frame(rules, t, effectivePersona(), mood, input, surroundings, flags);
  for (const auto& trigger : triggered) {
    if (trigger.reason == "expression_touch") {
      std::erase_if(active, [](const Active& a) {
        return a.reason == "mood_pool" || a.reason == "persona_pool" || a.reason == "common_pool" ||
               a.reason == "chain" || a.reason == "expression_surroundings" || a.reason == "expression_touch";
      });
    }
    if (trigger.reaction) {
      events.push_back(Event{trigger.name, t, std::nullopt});
      compactEvents();
    } else if (rules.actions.count(trigger.name)) {
      push(trigger.name, t, 1, trigger.reason, nullptr);
    }
    burst.clear();
    double d = 0;
    if (auto action = rules.actions.find(trigger.name); action != rules.actions.end()) {
      d = action->second.d;
    } else if (auto reaction = rules.reactions.find(trigger.name); reaction != rules.reactions.end()) {
      d = reaction->second.d;
    }
    nextAction = std::max(nextAction, t + d + rules.engine.reactionPause);
  }
}

void PetIdleDirector::snapshot(FrameState& f, double dt, const PetInteractionInput& input) {
  snapshotSeconds += std::max(0.0, dt);
  if (snapshotSeconds < 60) return;
  NativePetBodyEvent event("pet.snapshot", "info", f.io.gaze ? *f.io.gaze : gaze);
  if (input.carry && input.carry->active) {
    event.status = "dragging";
  } else if (surroundings && surroundings->dozing) {
    event.status = "dozing";
  } else if (f.io.speaking) {
    event.status = "speaking";
  } else if (isTrue(input.thinking)) {
    event.status = "thinking";
  } else if (!reactionNames().empty()) {
    event.status = "reaction";
  } else if (cursorFocus.following) {
    event.status = "following";
  } else {
    event.status = "rest";
  }
  event.count = windowActions;
  recordBody(std::move(event));
  snapshotSeconds = std::fmod(snapshotSeconds, 60.0);
  windowActions = 0;
}

}  // namespace kw
