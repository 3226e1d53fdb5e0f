#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/behaviour/PetBodyRules.h"
#include "support/json/JSONValue.h"

namespace kw {

// A scripted input timeline for looking at the character's motion: touches,
// carrying, the user's typing and idleness, dozing, mood changes and spoken
// replies, each at a time or over a span. The runner feeds it to an idle
// director frame by frame and keeps what came out.
struct PetMotionStep {
  std::string kind;  // "tap", "headpat", "carry", "typing", "away", "dozing", "quiet", "say", "mood", "react"
  double from = 0;
  double to = 0;       // equal to `from` for a moment
  std::string text;    // "say": the words; "mood": the mood; "react": the beat
  double seconds = 0;  // "say": the spoken length
};

struct PetMotionTimeline {
  double seconds = 60;
  double fps = 30;
  std::string seed = "native-idle";
  std::string persona = "cool-tsun";
  std::string mood = "neutral";
  std::vector<PetMotionStep> steps;
  // Replies speak with a loudness that follows their words
  // (`petTextEnvelope`) instead of a steady made-up voice.
  bool textEnvelope = false;

  // Reads {"seconds", "fps", "seed", "persona", "mood", "steps": [{"kind",
  // "at" | "from"/"to", "text", "seconds"}]}; throws PetDecodingError.
  static PetMotionTimeline decode(const kw::JSONValue& value);
  // A minute and a half of ordinary life: idling, a tap, a headpat, a burst
  // of taps, being carried, typing, a pause, a reply, a question, dozing.
  static PetMotionTimeline standard();
};

struct PetMotionFrame {
  double t = 0;
  std::map<std::string, double> pre;
  std::map<std::string, double> post;
  std::map<std::string, double> reshapes;
  std::map<std::string, double> meshStickers;
  std::string gaze;
  std::int64_t fps = 0;  // the frame rate the director asks for after this frame
  std::vector<NativePetBodyEvent> events;  // the body events of this frame
};

// How long the speech rules give `text` when no audio says otherwise:
// the rules' time per character, at least their minimum.
double petSpokenSeconds(const PetBodyRules& rules, const std::string& text);

// A loudness curve that follows `text`, one value per `frameStep` over
// `seconds`: a swell for each syllable (a run of vowels in a word, or one
// character of a script written without spaces), the first syllable of a
// longer word and the words before "!" louder, a dip between words, and
// silence at punctuation, longer at the end of a sentence than at a comma,
// long enough for the speech planner to find it as a pause.
std::vector<double> petTextEnvelope(const PetBodyRules& rules, const std::string& text, double seconds,
                                    double frameStep);

// The runner starts a reply's audio this long after its "say" step.
inline constexpr double petMotionAudioDelay = 0.15;

// The shipped rules, found from where the running program is: in
// share/kelwick beside its bin folder, where both the build and an install
// put them. Throws std::runtime_error when the program cannot find itself.
std::string petShippedRulesPath();

// Runs the timeline on the rules; one entry per frame.
std::vector<PetMotionFrame> petRunMotion(std::shared_ptr<PetBodyRules> rules, const PetMotionTimeline& timeline);
// One JSON object per frame, one per line.
std::string petMotionTrace(const std::vector<PetMotionFrame>& frames);

}  // namespace kw
