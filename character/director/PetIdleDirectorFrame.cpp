#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/layers/PetSurroundingsFactors.h"
#include "support/base/Numeric.h"

// The frame pipeline and the speech steps within it.

namespace kw {

namespace {

double smoothstep(double x) {
  const double y = std::clamp(x, 0.0, 1.0);
  return y * y * (3 - 2 * y);
}

bool isTrue(const std::optional<bool>& flag) { return flag.value_or(false); }

PetCompiledSpeech* currentPlanOf(const std::vector<std::shared_ptr<PetCompiledSpeech>>& plans, double t) {
  for (const auto& plan : plans) {
    if (plan->startAt <= t && plan->release > t) return plan.get();
  }
  return nullptr;
}

}  // namespace

const PetIdleOutput& PetIdleDirector::frame(double t, double dt, const PetInteractionInput& input) {
  setTime(t);
  FrameState f(interactionOutput_, layer_, stickers_, meshStickers_, expressionFrames_);
  f.t = t;
  f.dt = dt;
  const bool minimal = controls_.minimal;

  const PersonaIndex visible = effectivePersonaIndex();
  if (visible != actions_.burstPersona) {
    actions_.burst.clear();
    actions_.burstPersona = visible;
  }

  f.liveSpeech = input.speech && input.speech->active;
  speechBookkeeping(f, input);
  transitionEvents(t);
  speechFaceEvents(f);

  if (f.plan || f.cancelWindow) {
    // Copied member by member: the speech left out holds a text.
    PetInteractionInput withoutSpeech;
    withoutSpeech.tapped = input.tapped;
    withoutSpeech.headpat = input.headpat;
    withoutSpeech.putDown = input.putDown;
    withoutSpeech.doubleClicked = input.doubleClicked;
    withoutSpeech.draggedFast = input.draggedFast;
    withoutSpeech.dozing = input.dozing;
    withoutSpeech.carry = input.carry;
    withoutSpeech.thinking = input.thinking;
    withoutSpeech.coaxTurn = input.coaxTurn;
    interactions_->frame(rules_, t, personaName(visible), withoutSpeech, f.io);
  } else {
    interactions_->frame(rules_, t, personaName(visible), input, f.io);
  }

  if (f.plan) plannedSpeechChannels(f, dt);
  speechQueue(f);
  collectBodyEvents(*interactions_);

  const bool isReacting = reacting();
  eyes_.controlsGaze = minimal || f.io.gaze || f.io.channels.has(PetLayerChannel::look) ||
                       f.io.channels.has(PetLayerChannel::toYou) || isReacting;

  bodyTargetAndBlend(f);

  f.engaged = f.io.speaking || f.io.busy || !f.io.channels.empty() || f.io.gaze || isTrue(input.thinking) ||
              input.coaxTurn.value_or(0) > 0 || isReacting;
  bool yielding = f.cancelWindow || controls_.quiet || f.io.speaking || f.io.busy || isTrue(input.thinking);
  if (!yielding) yielding = input.coaxTurn && *input.coaxTurn > 0;
  if (actions_.wasYielding && !yielding) {
    actions_.nextAction = std::max(actions_.nextAction, t + rules_.engine.reactionPause);
  }
  actions_.wasYielding = yielding;
  f.yielding = yielding;

  for (const auto& [action, side] : f.io.actions) push(action, t, side, PetActionReason::interaction, nullptr);
  if (f.io.blink && !minimal) eyes_.blinkAt = t;

  f.factors = petSurroundingsFactors(rules_, controls_.surroundings);
  surroundingsStep(f);

  if (!pose_.starCelebrated && resolved_->restStarSticker && t >= rules_.engine.stickerAt) {
    pose_.starCelebrated = true;
    if (!f.engaged && !controls_.still && !minimal) {
      auto it = rules_.expressionRules.surroundings.actions.find("star");
      if (it != rules_.expressionRules.surroundings.actions.end() && actionNamed(it->second)) {
        push(it->second, t, 1, PetActionReason::expressionSurroundings, nullptr);
      }
    }
  }

  triggersStep(f, input);

  f.p = &currentPersona();
  f.pf = minimalAdjusted(currentPersonaFace());
  f.m = &resolved_->moods[faceMoodIndex()];
  f.gain = gain();
  f.blinkDuration = f.m->broken ? rules_.engine.blinkBroken : rules_.engine.blinkDuration;

  gazeChoice(f);
  headAndSpring(f, dt);
  burstsStep(f, input);
  actionLayer(f);
  if (f.yielding) actions_.nextAction = std::max(actions_.nextAction, t + rules_.engine.reactionPause);
  idleMotionAndFace(f, dt);
  blinks(f);

  PetIdleOutput& out = output_;
  out.clear();
  assemble(f, out);

  {
    bool acting = false;
    for (const auto& a : actions_.active) {
      if (a.start <= t && needsActiveFrameRate(a.reason)) acting = true;
    }
    bool lively = f.engaged;
    if (f.surroundingsOutput) {
      lively = lively || !f.surroundingsOutput->events.empty() || f.surroundingsOutput->cursor.following ||
               f.surroundingsOutput->cursor.turn > 0;
    }
    // The body's own speed counts only while it settles after something
    // that raised the rate: the idle life's glances move the head quickly
    // for a tenth of a second each, and every one of them would otherwise
    // double the rate and restart the view's timer twice.
    const bool settling = t < rateHeldUntil_;
    const std::span<const double> velocities =
        settling ? std::span<const double>(motion_.vel) : std::span<const double>();
    const std::int64_t asked =
        petFrameRate(rules_, acting, lively, velocities, f.io.speaking, input.carry && input.carry->active, 0);
    if (asked > rules_.frameRate.rest) {
      // Held a while after the last reason, so a touch, a word or a drag
      // that pauses for a moment does not flap between the two rates.
      rateHeldUntil_ = t + activeRateHold;
      heldFPS_ = asked;
      renderFPS_ = asked;
    } else {
      renderFPS_ = settling ? std::max(asked, heldFPS_) : asked;
    }
  }
  snapshot(f, dt, input);
  physicsAndFades(f, dt, out);
  finalOverlays(f, out);
  return out;
}

bool PetIdleDirector::inCancelWindow(double t) const {
  return speech_.cancellation && t <= speech_.cancellation->at + resolved_->cancelRelease;
}

void PetIdleDirector::speechBookkeeping(FrameState& f, const PetInteractionInput& input) {
  auto& speech = speech_;
  const double t = f.t;
  const double holdSeconds = rules_.speechMoodHold.seconds;
  if (speech.cancellation && t > speech.cancellation->at + resolved_->cancelRelease && f.liveSpeech) {
    speech.cancellation.reset();
  }
  f.plan = currentPlanOf(speech.plans, t);
  f.cancelWindow = inCancelWindow(t);
  if (f.liveSpeech) f.liveSpeechMood = resolved_->findMood(input.speech->mood);

  if (speech.pendingHold && speech.pendingHold->at <= t) {
    speech.hold = MoodHold{speech.pendingHold->mood, speech.pendingHold->at + holdSeconds};
    speech.pendingHold.reset();
  }
  if (!f.plan && !f.cancelWindow) {
    if (!f.liveSpeech) {
      if (speech.legacyHoldMood) speech.hold = MoodHold{*speech.legacyHoldMood, t + holdSeconds};
      speech.legacyHoldMood.reset();
    } else {
      speech.legacyHoldMood = f.liveSpeechMood;
    }
  } else {
    speech.legacyHoldMood.reset();
  }
  if (speech.hold && speech.hold->until <= t) speech.hold.reset();
  speech.plannedOwnsMouth = f.plan || (speech.cancellation && (f.cancelWindow || !f.liveSpeech));

  if (f.plan) {
    speech.frameMood = f.plan->moodIndex;
  } else if (f.liveSpeech) {
    speech.frameMood = f.liveSpeechMood;
  } else if (speech.hold && t < speech.hold->until) {
    speech.frameMood = speech.hold->mood;
  } else {
    speech.frameMood.reset();
  }
}

void PetIdleDirector::transitionEvents(double t) {
  auto& state = personaAndMood_;
  if (!state.transition) return;
  const std::string_view kind = state.transition->kind;
  if (!state.transitionSwitched && t - state.transition->at >= rules_.personaTransition.switchAt) {
    state.transitionSwitched = true;
    PetLayerEvent event{"pet.transition", "info", kind};
    event.status = "switch";
    recordBody(event);
    recordBody(PetLayerEvent{"pet.state", "info"});
  }
  if (!state.transitionEnded && t - state.transition->at >= rules_.personaTransition.duration) {
    state.transitionEnded = true;
    PetLayerEvent event{"pet.transition", "info", kind};
    event.status = "end";
    recordBody(event);
  }
}

void PetIdleDirector::speechFaceEvents(FrameState& f) {
  auto& speech = speech_;
  std::optional<std::string_view> m;
  if (f.plan) {
    m = faceMood();
  } else {
    if (speech.loggedPart && speech.faceActive) endSpeechFace();
    if (!f.cancelWindow) {
      if (f.liveSpeech) {
        m = faceMood();
      } else if (controls_.bodySpeechMoodName) {
        m = *controls_.bodySpeechMoodName;
      }
    }
    if (!m && speech.faceActive) endSpeechFace();
  }
  if (m) {
    const bool same = speech.faceActive && speech.lastBodyMood && *speech.lastBodyMood == *m &&
                      (!f.plan || f.plan == speech.loggedPart.get());
    if (!same) {
      speech.lastBodyMood = *m;
      PetLayerEvent event{"pet.speech", "info", *m};
      event.status = "start";
      recordBody(event);
    }
    speech.faceActive = true;
  }
  speech.loggedPart.reset();
  if (f.plan) {
    for (const auto& plan : speech.plans) {
      if (plan.get() == f.plan) speech.loggedPart = plan;
    }
  }
  f.speechFace = m.has_value();
}

void PetIdleDirector::plannedSpeechChannels(FrameState& f, double dt) {
  PetCompiledSpeech& p = *f.plan;
  const double t = f.t;
  const auto& plan = rules_.speechPlan;
  const auto& mouth = plan.mouth;
  f.io.speaking = true;
  f.io.gaze = p.aside() ? std::string_view(p.asideGaze) : std::string_view("you");

  double e = 0;
  if (t - p.begin >= 0 && t < p.end && p.segment.envelope && !p.segment.envelope->empty()) {
    const auto& envelope = *p.segment.envelope;
    const double index = std::floor((t - p.begin) / p.frameStep);
    const auto last = static_cast<std::int64_t>(envelope.size()) - 1;
    e = envelope[static_cast<std::size_t>(kw::clampedInt64(index, 0, last))];
  }
  double cap = p.mouthCap;
  if (p.aside()) cap *= resolved_->asideMouthMultiplier;
  const double target = std::min(cap, std::max(0.0, (e - mouth.threshold) * mouth.gain * p.mouthGain));
  const double tau = target > p.lip ? mouth.attack : mouth.release;
  p.lip += (target - p.lip) * (1 - std::exp(-dt / tau));
  if (e <= mouth.threshold) p.lip = 0;
  f.io.lip = p.lip;

  const double letGo = p.first ? 0 : 1 - smoothstep((t - p.startAt) / resolved_->asideLetGo);
  double look = 0;
  double facing = 0;
  if (p.aside()) {
    look = letGo > resolved_->asideLookThreshold ? 1 : 0;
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
  f.io.channels.set(PetLayerChannel::look, look);
  f.io.channels.set(PetLayerChannel::toYou, plan.facingPull * facing);

  bool away = false;
  for (const auto& gesture : p.queue) {
    if (gesture.away && t >= gesture.at && t < gesture.at + gesture.d) away = true;
  }
  for (const auto& a : actions_.active) {
    if (!a.away) continue;
    if (t >= a.start && t < a.start + a.d && (!a.until || t < *a.until)) away = true;
  }
  if (away) {
    f.io.channels.set(PetLayerChannel::look, 0);
    f.io.channels.set(PetLayerChannel::toYou, 0);
  }
}

void PetIdleDirector::speechQueue(FrameState& f) {
  const double t = f.t;
  const bool quietFace = controls_.still || controls_.minimal;
  std::erase_if(actions_.active, [&](const Active& a) {
    return a.expression && (quietFace || (f.io.speaking && a.reason != PetActionReason::expressionSpeech));
  });
  // Starting a gesture never touches the plan list; the plan at hand is
  // held while its gestures start.
  for (std::size_t i = 0; i < speech_.plans.size(); ++i) {
    const std::shared_ptr<PetCompiledSpeech> plan = speech_.plans[i];
    while (!plan->queue.empty() && plan->queue.front().at <= t) {
      PetSpeechAction gesture = std::move(plan->queue.front());
      plan->queue.erase(plan->queue.begin());
      const double endAt =
          std::min(gesture.at + gesture.d, gesture.until.value_or(std::numeric_limits<double>::infinity()));
      if (!quietFace && t < endAt) {
        const PetActionReason reason =
            isExpressionAction(gesture.name) ? PetActionReason::expressionSpeech : PetActionReason::speech;
        push(gesture.name, gesture.at, gesture.side, reason, &gesture);
      }
    }
  }
}

void PetIdleDirector::bodyTargetAndBlend(FrameState& f) {
  auto& state = personaAndMood_;
  const double t = f.t;
  double w = 0;
  const auto& weather = controls_.weatherScore;
  if (!controls_.minimal && !f.speechFace && weather && std::isfinite(*weather)) {
    w = state.weatherContour * (*weather < 0 ? -1 : 1);
  }
  BodyTarget body = bodyTarget();
  body[BodyTarget::y] += w;
  const MoodIndex mood = faceMoodIndex();
  if (!controls_.minimal) {
    if (mood != state.blendedMood || state.intensityValue != state.blendedIntensityValue ||
        w != state.blendedWeatherOffset) {
      state.moodBlend = MoodBlend{t, motion_.body};
    }
  } else {
    state.moodBlend.reset();
  }
  state.blendedMood = mood;
  state.blendedIntensityValue = state.intensityValue;
  state.blendedWeatherOffset = w;
  double s = 1;
  if (state.moodBlend) {
    const double u = std::clamp((t - state.moodBlend->at) / rules_.engine.moodBlend, 0.0, 1.0);
    s = u * u * (3 - 2 * u);
  }
  if (state.moodBlend && s < 1) {
    for (std::size_t k = 0; k < BodyTarget::count; ++k) {
      const double from = state.moodBlend->from.values[k];
      body.values[k] = from + s * (body.values[k] - from);
    }
  }
  motion_.body = body;
  if (s == 1) state.moodBlend.reset();
}

void PetIdleDirector::surroundingsStep(FrameState& f) {
  const double t = f.t;
  const bool minimal = controls_.minimal;
  const std::string& mood = moodName();
  if (!controls_.surroundings) {
    const bool suppress = f.engaged || minimal ? true : t < pose_.restingUntil;
    surroundingsLayer_.restStickers(rules_, t, mood, personaAndMood_.intensity, suppress, f.io.stickers,
                                    f.meshStickers);
    collectBodyEvents(surroundingsLayer_);
    return;
  }
  const PetSurroundingsInput& around = *controls_.surroundings;
  surroundingsLayer_.frame(rules_, t, personaName(personaInEffect(t)), mood, personaAndMood_.intensity, around,
                           f.engaged, surroundingsOutput_);
  f.surroundingsOutput = &surroundingsOutput_;
  collectBodyEvents(surroundingsLayer_);
  const PetSurroundingsOutput& out = surroundingsOutput_;
  cursorFocus_ = {out.cursor.following, out.cursor.duration};
  for (std::string_view action : out.events) {
    if (isExpressionAction(action)) {
      if (!f.engaged && !controls_.still && !minimal && !isTrue(around.blocked) && !around.dozing) {
        push(action, t, 1, PetActionReason::expressionSurroundings, nullptr);
      }
    } else if (actionNamed(action)) {
      push(action, t, 1, PetActionReason::interaction, nullptr);
    } else {
      addEvent(action, t, std::nullopt);
    }
  }
  const double toYou = f.io.channels.valueOr(PetLayerChannel::toYou, 0);
  f.io.channels.set(PetLayerChannel::toYou, std::max(toYou, out.cursor.turn));
  f.io.channels[PetLayerChannel::ex] += out.cursor.eye;
  out.stickers.forEach([&](PetSlot slot, double value) { f.io.stickers.set(slot, value); });
  f.meshStickers = out.meshStickers;
}

void PetIdleDirector::triggersStep(FrameState& f, const PetInteractionInput& input) {
  const double t = f.t;
  const auto& surroundings = controls_.surroundings;
  PetExpressionTriggers::Flags flags;
  flags.speaking = f.io.speaking;
  flags.resting = f.engaged || (surroundings && (isTrue(surroundings->blocked) || surroundings->dozing))
                      ? true
                      : t < pose_.restingUntil;
  flags.still = controls_.still || controls_.minimal;
  auto& triggered = triggered_;
  const std::int64_t tapsBefore = expressionTriggers_.tapCount;
  expressionTriggers_.frame(rules_, t, effectivePersona(), moodName(), input, surroundings, flags, triggered);
  // Taps close together are answered more and more strongly, even when the
  // answer is the same gesture each time: one that has not begun to let go
  // (`answerHold`) grows to the new strength and goes on, so that quick taps build on
  // each other instead of starting over, and a later one starts stronger.
  // The answer to a burst of quick taps cuts the last one off and has a
  // scale of its own, so that it still outdoes it.
  for (auto& a : actions_.active) {
    if (!(a.growTo > 0)) continue;
    const double u = smoothstep((t - a.growSince) / answerGrowth);
    a.scale = a.growFrom + (a.growTo - a.growFrom) * u;
    if (u >= 1) a.growTo = 0;
  }
  const bool tappedNow = expressionTriggers_.tapCount != tapsBefore;
  const double answerScale = tappedNow ? tapScale(t) : 1;
  const auto& touchActions = rules_.expressionRules.touch.actions;
  const auto tapAnswer = touchActions.find("tap");
  const auto burstAnswer = touchActions.find("rapid");
  for (const auto& trigger : triggered) {
    const bool answersTap = tappedNow && trigger.reason == PetActionReason::expressionTouch &&
                            tapAnswer != touchActions.end() && trigger.name == tapAnswer->second;
    Active* running = nullptr;
    if (answersTap) {
      for (auto& a : actions_.active) {
        if (a.reason == PetActionReason::expressionTouch && a.name == trigger.name && a.start <= t &&
            t - a.start < a.d * answerHold) {
          running = &a;
        }
      }
    }
    if (trigger.reason == PetActionReason::expressionTouch) {
      std::erase_if(actions_.active, [running](const Active& a) {
        if (&a == running) return false;
        switch (a.reason) {
          case PetActionReason::moodPool:
          case PetActionReason::personaPool:
          case PetActionReason::commonPool:
          case PetActionReason::chain:
          case PetActionReason::expressionSurroundings:
          case PetActionReason::expressionTouch:
            return true;
          default:
            return false;
        }
      });
    }
    if (running) {
      // The erase may have moved it.
      for (auto& a : actions_.active) {
        if (a.reason == PetActionReason::expressionTouch && a.name == trigger.name) {
          a.growFrom = a.scale;
          a.growTo = std::max(answerScale, a.scale);
          a.growSince = t;
        }
      }
    } else if (trigger.reaction) {
      addEvent(trigger.name, t, std::nullopt);
    } else if (actionNamed(trigger.name)) {
      const PetBodyRules::Action* action = actionNamed(trigger.name);
      const double lead = answersTap ? std::min(rules_.rhythm.tapLead, action->d / 2) : 0;
      push(trigger.name, t - lead, 1, trigger.reason, nullptr);
      if (answersTap) {
        actions_.active.back().scale = answerScale;
      } else if (tappedNow && trigger.reason == PetActionReason::expressionTouch && burstAnswer != touchActions.end() &&
                 trigger.name == burstAnswer->second) {
        actions_.active.back().scale = rules_.rhythm.burstScaleOf(effectivePersona());
      }
    }
    actions_.burst.clear();
    double d = 0;
    if (const PetBodyRules::Action* action = actionNamed(trigger.name)) {
      d = action->d;
    } else if (auto reaction = resolved_->reactions.find(trigger.name); reaction != resolved_->reactions.end()) {
      d = reaction->second.reaction->d;
    }
    actions_.nextAction = std::max(actions_.nextAction, t + d + rules_.engine.reactionPause);
  }
}

void PetIdleDirector::snapshot(FrameState& f, double dt, const PetInteractionInput& input) {
  snapshotSeconds_ += std::max(0.0, dt);
  if (snapshotSeconds_ < 60) return;
  PetLayerEvent event{"pet.snapshot", "info", f.io.gaze ? name(*f.io.gaze) : eyes_.gaze};
  const auto& surroundings = controls_.surroundings;
  if (input.carry && input.carry->active) {
    event.status = "dragging";
  } else if (surroundings && surroundings->dozing) {
    event.status = "dozing";
  } else if (f.io.speaking) {
    event.status = "speaking";
  } else if (isTrue(input.thinking)) {
    event.status = "thinking";
  } else if (reacting()) {
    event.status = "reaction";
  } else if (cursorFocus_.following) {
    event.status = "following";
  } else {
    event.status = "rest";
  }
  event.count = actions_.windowActions;
  recordBody(event);
  snapshotSeconds_ = std::fmod(snapshotSeconds_, 60.0);
  actions_.windowActions = 0;
}

}  // namespace kw
