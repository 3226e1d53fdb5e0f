#include <cmath>

#include "character/behaviour/PetBodyRules.h"

namespace kw {

// Values and names that the director and the layers use without a guard:
// a step count that is used as a divisor, the nod-off cycle's lengths, the
// gaze records the eye target reads, the trigger and punctuation names the
// expression code looks up, the actions the gaze code pushes, and a carry
// style and cursor duration for every persona. A document that lacks one of
// them is refused here, after every other check, with the first problem.

namespace {

[[noreturn]] void fail(std::string message) { throw PetBodyExpression::Failure::invalid(std::move(message)); }

bool positive(double v) { return std::isfinite(v) && v > 0; }

template <class Map>
bool has(const Map& map, const std::string& key) {
  return map.find(key) != map.end();
}

}  // namespace

void PetBodyRules::validateReferences() const {
  const auto isAction = [&](const std::string& name) { return has(actions, name); };

  // The reading gaze steps modulo the whole part of readSteps.
  if (!(std::isfinite(engine.readSteps) && engine.readSteps >= 1)) fail("Invalid engine readSteps");

  if (!positive(nodOff.period) || !positive(nodOff.sinkDuration) || !positive(nodOff.wakeDuration) ||
      !positive(nodOff.settleDuration)) {
    fail("Invalid nodOff timing");
  }

  // Without surroundings the "work" target reads its gaze record; thinking
  // and the speech look-away hold gazes by name.
  if (!has(gaze, "work")) fail("Invalid gaze reference work");
  for (const auto& [persona, name] : thinking.gaze) {
    if (!has(gaze, name)) fail("Invalid gaze reference " + name);
  }
  if (!has(gaze, speech.away.gaze)) fail("Invalid gaze reference " + speech.away.gaze);

  const auto& touch = expressionRules.touch;
  if (touch.winkEvery < 1) fail("Invalid expression trigger winkEvery");
  for (const char* trigger : {"wake", "prickly", "tap", "wink", "rapid", "after", "headpat", "longHeadpat", "held",
                              "otherHeld", "release", "double", "fast"}) {
    auto it = touch.actions.find(trigger);
    if (it == touch.actions.end() || !isAction(it->second)) fail(std::string("Invalid expression trigger ") + trigger);
  }
  const auto& around = expressionRules.surroundings;
  for (const char* trigger :
       {"returned", "pause", "typing", "window", "night", "cursor", "star", "neglected", "question"}) {
    auto it = around.actions.find(trigger);
    if (it == around.actions.end() || !isAction(it->second)) fail(std::string("Invalid expression trigger ") + trigger);
  }

  const auto& spoken = expressionRules.speech;
  for (const char* kind : {"ellipsis", "question", "exclaim", "startled"}) {
    auto it = spoken.punctuation.find(kind);
    if (it == spoken.punctuation.end() || !isAction(it->second))
      fail(std::string("Invalid speech punctuation ") + kind);
  }
  auto sad = spoken.punctuation.find("sadEllipsis");
  if (sad != spoken.punctuation.end() && !isAction(sad->second)) fail("Invalid speech punctuation sadEllipsis");
  for (const auto& word : spoken.words) {
    if (!isAction(word.action)) fail("Invalid speech word " + word.action);
  }

  // Pushed by name without a planned gesture: the greeting, the leaking
  // smile and the stress gesture of speech.
  for (const std::string& name : {std::string("browFlash"), std::string("leakSmile"), speech.stress.action}) {
    if (!isAction(name)) fail("Invalid gesture action " + name);
  }

  for (const auto& [name, persona] : personaEntries) {
    if (!has(carry.by, name)) fail("Invalid carry style " + name);
    if (!has(cursor.duration, name)) fail("Invalid cursor duration " + name);
  }

  // Random times are drawn from the first two numbers of these.
  for (const auto* range : {&cursor.cooldown, &restStickers.interval, &sting.interval, &reminder.interval}) {
    if (range->size() < 2) fail("Invalid surroundings range");
  }
}

}  // namespace kw
