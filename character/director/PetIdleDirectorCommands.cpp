#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"

// The commands the renderer sends between frames.

namespace kw {

void PetIdleDirector::setMood(const std::string& requestedMood, const std::string& requestedIntensity, bool logState) {
  auto& state = personaAndMood_;
  const std::string before = state.bodyMood + ":" + state.intensity;
  state.mood = resolved_->findMood(requestedMood).value_or(resolved_->neutral);
  setIntensity(requestedIntensity);
  if (!logState) return;
  state.bodyMood = moodName();
  const std::string after = state.bodyMood + ":" + state.intensity;
  const bool exact = moodName() == requestedMood && state.intensity == requestedIntensity;
  if (after == before && exact) return;
  NativePetBodyEvent event("pet.state", "info");
  if (!exact) event.reason = "fallback";
  recordBody(std::move(event));
}

void PetIdleDirector::setPersona(const std::string& name, std::optional<double> at) {
  const PersonaIndex resolved = resolved_->findPersona(name).value_or(resolved_->coolTsun);
  if (resolved != personaAndMood_.persona) {
    setTime(at.value_or(time_));
    const PersonaIndex from = effectivePersonaIndex();
    personaAndMood_.transition = Transition{time_, from, currentPersona(), currentPersonaFace()};
    personaAndMood_.persona = resolved;
    refreshPersona(true);
    personaAndMood_.transitionSwitched = false;
    personaAndMood_.transitionEnded = false;
    NativePetBodyEvent event("pet.transition", "info", personaName(from) + ":" + personaName(resolved));
    event.status = "start";
    event.durationMs = rules_.personaTransition.duration * 1000;
    recordBody(std::move(event));
  }
  if (personaName(resolved) != name) {
    NativePetBodyEvent event("pet.state", "info");
    event.reason = "fallback";
    recordBody(std::move(event));
  }
}

void PetIdleDirector::endSpeechFace() {
  NativePetBodyEvent event("pet.speech", "info", speech_.lastBodyMood);
  event.status = "end";
  recordBody(std::move(event));
  speech_.faceActive = false;
}

void PetIdleDirector::cancelInteractions() {
  cancelSpeech(time_);
  interactions_->cancelBodyEvents();
  collectBodyEvents(interactions_->drainBodyEvents());
  if (speech_.faceActive) endSpeechFace();
  eyes_.controlsGaze = false;
  interactions_ = std::make_unique<PetBodyInteractions>();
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

  std::optional<std::string> eventMood;
  for (const auto& plan : speech.plans) {
    if (plan->release > x) {
      eventMood = plan->segment.mood;
      break;
    }
  }
  if (!eventMood && speech.faceActive) eventMood = speech.lastBodyMood;
  if (eventMood) {
    NativePetBodyEvent event("pet.speech", "info", eventMood);
    event.status = "end";
    recordBody(std::move(event));
    speech.faceActive = false;
  }
  expressionTriggers_.question.reset();
  if (speech.pendingHold && x < speech.pendingHold->at) speech.pendingHold.reset();
  speech.plans.clear();
  std::erase_if(actions_.active, [](const Active& a) {
    return a.reason == PetActionReason::speech || a.reason == PetActionReason::expressionSpeech;
  });
  actions_.burst.clear();
  speech.cancellation = SpeechCancellation{x, pose_.lastOutput};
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
  if (rules_.actions.count(name)) {
    push(name, at, side, PetActionReason::scripted, nullptr);
    return;
  }
  if (rules_.reactions.count(name)) addEvent(Event{name, at, side});
}

std::vector<std::string> PetIdleDirector::reactionNames() const {
  std::vector<std::string> names;
  for (const auto& scheduled : actions_.events) {
    if (!scheduled.reaction) continue;
    const Event& event = scheduled.event;
    if (event.at <= time_ && time_ - event.at < scheduled.reaction->reaction->d) names.push_back(event.name);
  }
  return names;
}

bool PetIdleDirector::reacting() const {
  for (const auto& scheduled : actions_.events) {
    if (!scheduled.reaction) continue;
    const Event& event = scheduled.event;
    if (event.at <= time_ && time_ - event.at < scheduled.reaction->reaction->d) return true;
  }
  return false;
}

void PetIdleDirector::addEvent(Event event) {
  auto reaction = resolved_->reactions.find(event.name);
  actions_.events.push_back({std::move(event), reaction == resolved_->reactions.end() ? nullptr : &reaction->second});
  compactEvents();
}

// Scheduled events only ever grow; once the list passes its bound, drop the
// entries that can no longer play (over, or naming no reaction and past).
// Should that not be enough, the oldest entries go.
void PetIdleDirector::compactEvents() {
  auto& events = actions_.events;
  if (events.size() <= maximumEvents) return;
  std::erase_if(events, [&](const ScheduledEvent& scheduled) {
    const Event& event = scheduled.event;
    return scheduled.reaction ? time_ - event.at >= scheduled.reaction->reaction->d : event.at <= time_;
  });
  if (events.size() > maximumEvents) {
    events.erase(events.begin(), events.begin() + static_cast<long>(events.size() - maximumEvents));
  }
}

}  // namespace kw
