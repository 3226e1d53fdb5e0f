#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/layers/PetPersonaBlend.h"

// The commands the renderer sends between frames.

namespace kw {

void PetIdleDirector::setMood(const std::string& requestedMood, const std::string& requestedIntensity, bool logState) {
  auto& state = personaAndMood_;
  const std::string before = state.bodyMood + ":" + state.intensity;
  state.mood = resolved_->findMood(requestedMood).value_or(resolved_->neutral);
  setIntensity(requestedIntensity);
  if (!logState) return;
  state.bodyMood = moodName();
  setStage();
  const std::string after = state.bodyMood + ":" + state.intensity;
  const bool exact = moodName() == requestedMood && state.intensity == requestedIntensity;
  if (after == before && exact) return;
  PetLayerEvent event{"pet.state", "info"};
  if (!exact) event.reason = "fallback";
  recordBody(event);
}

void PetIdleDirector::setPersona(const std::string& requested, std::optional<double> at) {
  const PersonaIndex resolved = resolved_->findPersona(requested).value_or(resolved_->coolTsun);
  if (resolved != personaAndMood_.persona) {
    setTime(at.value_or(time_));
    const PersonaIndex from = effectivePersonaIndex();
    const std::string_view kind = name(personaName(from) + ":" + personaName(resolved));
    personaAndMood_.transition = Transition{time_, from, kind, currentPersona(), currentPersonaFace()};
    personaAndMood_.persona = resolved;
    // The blend's storage takes the shape of this change now (the keys of
    // both personas, each half's action pool), so that its frames reuse it.
    const PetPersonaTransitionRules& change = rules_.personaTransition;
    const PetBodyRules::Persona& to = *resolved_->personas[resolved].persona;
    petBlendPersonaInto(rules_, personaAndMood_.transition->persona, to, change.switchAt - 1, blendedPersonas_[0]);
    petBlendPersonaInto(rules_, personaAndMood_.transition->persona, to, change.switchAt, blendedPersonas_[1]);
    refreshPersona(true);
    personaAndMood_.transitionSwitched = false;
    personaAndMood_.transitionEnded = false;
    PetLayerEvent event{"pet.transition", "info", kind};
    event.status = "start";
    event.durationMs = rules_.personaTransition.duration * 1000;
    recordBody(event);
  }
  if (personaName(resolved) != requested) {
    PetLayerEvent event{"pet.state", "info"};
    event.reason = "fallback";
    recordBody(event);
  }
}

void PetIdleDirector::endSpeechFace() {
  PetLayerEvent event{"pet.speech", "info", speech_.lastBodyMood};
  event.status = "end";
  recordBody(event);
  speech_.faceActive = false;
}

void PetIdleDirector::cancelInteractions() {
  cancelSpeech(time_);
  interactions_->cancelBodyEvents();
  collectBodyEvents(*interactions_);
  if (speech_.faceActive) endSpeechFace();
  eyes_.controlsGaze = false;
  interactions_ = std::make_unique<PetBodyInteractions>();
  interactions_->enterNames(rules_);
  actions_.events.clear();
  actions_.active.clear();
}

void PetIdleDirector::cancelSpeech(double x) {
  auto& speech = speech_;
  speech.legacyHoldMood.reset();
  if (!std::isfinite(x)) return;
  bool left = false;
  for (const auto& plan : speech.plans) {
    if (plan->release > x) left = true;
  }
  for (const auto& a : actions_.active) {
    if (a.reason != PetActionReason::speech && a.reason != PetActionReason::expressionSpeech) continue;
    double endAt = a.start + a.d;
    if (a.until && *a.until < endAt) endAt = *a.until;
    if (x < endAt) left = true;
  }
  if (!left) return;

  std::optional<std::string_view> eventMood;
  for (const auto& plan : speech.plans) {
    if (plan->release > x) {
      eventMood = name(plan->segment.mood);
      break;
    }
  }
  if (!eventMood && speech.faceActive) eventMood = speech.lastBodyMood;
  if (eventMood) {
    PetLayerEvent event{"pet.speech", "info", eventMood};
    event.status = "end";
    recordBody(event);
    speech.faceActive = false;
  }
  expressionTriggers_.question.reset();
  if (speech.pendingHold && x < speech.pendingHold->at) speech.pendingHold.reset();
  speech.plans.clear();
  std::erase_if(actions_.active, [](const Active& a) {
    return a.reason == PetActionReason::speech || a.reason == PetActionReason::expressionSpeech;
  });
  actions_.burst.clear();
  speech.cancellation = SpeechCancellation{x, std::nullopt};
  if (pose_.hasLastOutput) speech.cancellation->from = pose_.lastOutput;
  speech.plannedOwnsMouth = true;
  actions_.nextAction = x + resolved_->cancelRelease + resolved_->afterPause;
  if (speech.hold && x < speech.hold->until) {
    speech.frameMood = speech.hold->mood;
  } else {
    speech.frameMood.reset();
  }
  const double keptEyeY = motion_.face[FaceValues::eyeY];
  motion_.face = faceTarget(rules_, minimalAdjusted(currentPersonaFace()), currentFace(), gain(), eyes_.wYou);
  motion_.face[FaceValues::eyeY] = keptEyeY;
  motion_.body = bodyTarget();
  personaAndMood_.blendedMood = faceMoodIndex();
  personaAndMood_.blendedIntensityValue = personaAndMood_.intensityValue;
  personaAndMood_.moodBlend.reset();
  speech.loggedPart.reset();
}

void PetIdleDirector::react(const std::string& name, double at, double side) {
  actions_.burst.clear();
  actions_.nextAction = std::max(actions_.nextAction, at + rules_.engine.reactionPause);
  if (actionNamed(name)) {
    push(name, at, side, PetActionReason::scripted, nullptr);
    return;
  }
  if (rules_.reactions.count(name)) addEvent(name, at, side);
}

std::vector<std::string> PetIdleDirector::reactionNames() const {
  std::vector<std::string> names;
  for (const auto& scheduled : actions_.events) {
    if (!scheduled.reaction) continue;
    if (scheduled.at <= time_ && time_ - scheduled.at < scheduled.reaction->reaction->d) {
      names.emplace_back(scheduled.name);
    }
  }
  return names;
}

bool PetIdleDirector::reacting() const {
  for (const auto& scheduled : actions_.events) {
    if (!scheduled.reaction) continue;
    if (scheduled.at <= time_ && time_ - scheduled.at < scheduled.reaction->reaction->d) return true;
  }
  return false;
}

void PetIdleDirector::addEvent(std::string_view eventName, double at, std::optional<double> side) {
  auto reaction = resolved_->reactions.find(eventName);
  actions_.events.push_back(
      {name(eventName), at, side, reaction == resolved_->reactions.end() ? nullptr : &reaction->second});
  compactEvents();
}

// Scheduled events only ever grow; once the list passes its bound, drop the
// entries that can no longer play (over, or naming no reaction and past).
// Should that not be enough, the oldest entries go.
void PetIdleDirector::compactEvents() {
  auto& events = actions_.events;
  if (events.size() <= maximumEvents) return;
  std::erase_if(events, [&](const ScheduledEvent& scheduled) {
    return scheduled.reaction ? time_ - scheduled.at >= scheduled.reaction->reaction->d : scheduled.at <= time_;
  });
  if (events.size() > maximumEvents) {
    events.erase(events.begin(), events.begin() + static_cast<long>(events.size() - maximumEvents));
  }
}

}  // namespace kw
