#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "character/behaviour/PetBodyRecords.h"
#include "character/behaviour/PetLivelinessRules.h"
#include "support/json/JSONValue.h"

namespace kw {

class PetBodyRandom;

// One spoken segment of a reply.
struct PetSpeechSegment {
  std::string text;
  std::string mood;
  std::optional<bool> aside;
  std::optional<std::vector<double>> envelope;
  std::optional<double> duration;

  bool operator==(const PetSpeechSegment&) const = default;
  // Throws PetDecodingError.
  static PetSpeechSegment decode(const kw::JSONValue& value);
};

// One queued gesture of a speech plan.
struct PetSpeechAction {
  std::string name;
  double at = 0;
  double d = 0;
  std::map<std::string, std::string> channels;  // placeholders already replaced
  double side = 1;
  std::optional<double> until;
  std::optional<PetBodyAction> expression;  // a whole rules action, set by speech planning only
  bool away = false;                        // one of the plan's look-away actions, set by speech planning
  // Its curve, compiled by speech planning so that starting it allocates nothing.
  std::shared_ptr<const PetCompiledAction> compiled;
};

// One segment compiled into its timing and a time-ordered queue of gestures
// that keep the body in time with the voice: a breath before the first
// words, nods and tilts on stressed beats, brow flashes, blinks at commas,
// posture shifts, look-aways at pauses and the ending. `beatSpacing` widens
// (above 1) or narrows the shortest spacing of the beats, for a speaker who
// nods less or more often. Every random choice
// comes from the stream handed in, so a plan replays from the seed.
class PetCompiledSpeech {
 public:
  PetCompiledSpeech(const PetSpeechPlanRules& rules, PetSpeechSegment segment, double frameStep, double startAt,
                    double audioDelay, const std::string& persona, std::string energy, PetBodyRandom& random,
                    bool first, bool last, double beatSpacing = 1);

  PetSpeechSegment segment;
  double frameStep = 0;
  double startAt = 0;
  double begin = 0;
  double end = 0;
  double release = 0;
  double hold = 0;
  bool first = false;
  bool last = false;
  bool prickly = false;
  std::string energy;
  std::string asideGaze;
  std::vector<PetSpeechAction> queue;
  double lip = 0;
  // Set by the director's speech planning: the segment's mood among the
  // rules' moods, and the largest mouth opening of its energy.
  std::size_t moodIndex = 0;
  double mouthCap = 1;
  double mouthGain = 1;  // the persona's opening for the same loudness

  bool aside() const noexcept { return segment.aside.value_or(false); }

  // The shortest decimal text that reads back as the same double, the way
  // gesture formulas are written ("1.0", "0.35", "1e-05").
  static std::string numberText(double value);
};

}  // namespace kw
