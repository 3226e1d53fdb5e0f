#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirector.h"

// The commands the renderer sends between frames.

void PetIdleDirector::setMood(const std::string& requestedMood, const std::string& requestedIntensity, bool logState) {
  const std::string before = bodyMood + ":" + intensity;
  mood = rules.findMood(requestedMood) ? requestedMood : "neutral";
  intensity = rules.intensity.count(requestedIntensity) ? requestedIntensity : "medium";
  if (!logState) return;
  bodyMood = mood;
  const std::string after = bodyMood + ":" + intensity;
  const bool exact = mood == requestedMood && intensity == requestedIntensity;
  if (after == before && exact) return;
  NativePetBodyEvent event("pet.state", "info");
  if (!exact) event.reason = "fallback";
  recordBody(std::move(event));
}

void PetIdleDirector::setPersona(const std::string& name, std::optional<double> at) {
  const std::string resolved = rules.findPersona(name) ? name : "cool-tsun";
  if (resolved != persona) {
    const double t = at.value_or(time);
    time = t;
    const std::string fromID = effectivePersona();
    PetBodyRules::Persona p = P();
    PetBodyRules::PersonaFace pf = PF();
    transition = Transition{t, fromID, std::move(p), std::move(pf)};
    persona = resolved;
    transitionSwitched = false;
    transitionEnded = false;
    NativePetBodyEvent event("pet.transition", "info", fromID + ":" + resolved);
    event.status = "start";
    event.durationMs = rules.personaTransition.duration * 1000;
    recordBody(std::move(event));
  }
  if (resolved != name) {
    NativePetBodyEvent event("pet.state", "info");
    event.reason = "fallback";
    recordBody(std::move(event));
  }
}

void PetIdleDirector::cancelInteractions() {
  cancelSpeech(time);
  interactions->cancelBodyEvents();
  collectBodyEvents(interactions->drainBodyEvents());
  if (speechFaceActive) {
    NativePetBodyEvent event("pet.speech", "info", lastSpeechBodyMood);
    event.status = "end";
    recordBody(std::move(event));
    speechFaceActive = false;
  }
  controlsGaze = false;
  interactions = std::make_unique<PetBodyInteractions>();
  events.clear();
  active.clear();
  startedReactions.clear();
}

void PetIdleDirector::cancelSpeech(double x) {
  legacyHoldMood.reset();
  if (!std::isfinite(x)) return;
  bool left = false;
  for (const auto& plan : speechPlans) {
    if (plan->release > x) left = true;
  }
  for (const auto& a : active) {
    if (a.reason != "speech" && a.reason != "expression_speech") continue;
    double endAt = a.start + a.d;
    if (a.until && *a.until < endAt) endAt = *a.until;
    if (x < endAt) left = true;
  }
  if (!left) return;

  std::optional<std::string> eventMood;
  for (const auto& plan : speechPlans) {
    if (plan->release > x) {
      eventMood = plan->segment.mood;
      break;
    }
  }
  if (!eventMood && speechFaceActive) eventMood = lastSpeechBodyMood;
  if (eventMood) {
    NativePetBodyEvent event("pet.speech", "info", eventMood);
    event.status = "end";
    recordBody(std::move(event));
    speechFaceActive = false;
  }
  expressionTriggers.question.reset();
  if (pendingHold && x < pendingHold->at) pendingHold.reset();
  speechPlans.clear();
  std::erase_if(active, [](const Active& a) { return a.reason == "speech" || a.reason == "expression_speech"; });
  burst.clear();
  speechCancellation = SpeechCancellation{x, lastOutput};
  plannedSpeechOwnsMouth = true;
  nextAction = x + speechDuration("cancelRelease") + speechDuration("afterPause");
  if (speechHold && x < speechHold->until) {
    speechFrameMood = speechHold->mood;
  } else {
    speechFrameMood.reset();
  }
  std::optional<double> keptEyeY;
  if (auto it = face.find("eyeY"); it != face.end()) keptEyeY = it->second;
  face = faceTarget(rules, minimalAdjusted(PF()), F(), gain(), wYou);
  if (keptEyeY) {
    face["eyeY"] = *keptEyeY;
  } else {
    face.erase("eyeY");
  }
  bodyState = bodyTarget();
  blendedMood = faceMood();
  blendedIntensity = intensity;
  moodBlend.reset();
  loggedSpeechPart.reset();
}

void PetIdleDirector::react(const std::string& name, double at, double side) {
  burst.clear();
  nextAction = std::max(nextAction, at + rules.engine.reactionPause);
  if (rules.actions.count(name)) {
    push(name, at, side, "scripted", nullptr);
    return;
  }
  if (rules.reactions.count(name)) {
    events.push_back(Event{name, at, side});
    compactEvents();
  }
}

std::vector<std::string> PetIdleDirector::reactionNames() const {
  std::vector<std::string> names;
  for (const auto& event : events) {
    auto reaction = rules.reactions.find(event.name);
    if (reaction == rules.reactions.end()) continue;
    if (event.at <= time && time - event.at < reaction->second.d) names.push_back(event.name);
  }
  return names;
}

// Scheduled events only ever grow; once the list passes its bound, drop the
// entries that can no longer play (over, or naming no reaction and past) and
// renumber the logged starts, which are kept by position. Should that not be
// enough, the oldest entries go.
void PetIdleDirector::compactEvents() {
  if (events.size() <= maximumEvents) return;
  std::vector<Event> kept;
  std::set<std::size_t> keptStarted;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& event = events[i];
    auto reaction = rules.reactions.find(event.name);
    const bool over = reaction == rules.reactions.end() ? event.at <= time : time - event.at >= reaction->second.d;
    if (over) continue;
    if (startedReactions.count(i)) keptStarted.insert(kept.size());
    kept.push_back(event);
  }
  if (kept.size() > maximumEvents) {
    const std::size_t drop = kept.size() - maximumEvents;
    kept.erase(kept.begin(), kept.begin() + static_cast<long>(drop));
    std::set<std::size_t> shifted;
    for (std::size_t index : keptStarted) {
      if (index >= drop) shifted.insert(index - drop);
    }
    keptStarted = std::move(shifted);
  }
  events = std::move(kept);
  startedReactions = std::move(keptStarted);
}
