#include "tools/petmotion/PetMotionTimeline.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "character/behaviour/PetJSONDecoding.h"
#include "character/director/PetIdleDirector.h"
#include "support/base/Numeric.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

// The first frame at or after `time`. Frame times are counted in whole
// frames, so a moment falls on exactly one frame: comparing times that are
// sums of 1/fps would let a tap land on two neighbouring frames.
std::int64_t frameAt(double time, double fps) { return kw::clampedInt64(std::ceil(time * fps - 1e-6), 0, 100'000'000); }

bool within(const PetMotionStep& step, std::int64_t frame, double fps) {
  const std::int64_t from = frameAt(step.from, fps);
  if (step.to > step.from) return frame >= from && frame < frameAt(step.to, fps);
  return frame == from;
}

// A speech-like loudness curve: syllables of about a fifth of a second with
// a short breath after every few, so that the planner finds beats and pauses.
std::vector<double> syntheticEnvelope(double seconds, double frameStep) {
  const auto count = static_cast<std::size_t>(kw::clampedInt64(std::ceil(seconds / frameStep), 1, 100000));
  std::vector<double> envelope(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) * frameStep;
    const double syllable = std::fmod(t, 0.21) / 0.21;
    const double phrase = std::fmod(t, 1.6);
    const double stress = 0.55 + 0.45 * std::fabs(std::sin(t * 2.3));
    envelope[i] = phrase > 1.3 ? 0.01 : stress * std::sin(3.14159265358979 * syllable);
  }
  return envelope;
}

bool isSentenceEnd(char32_t c) {
  return c == U'.' || c == U'!' || c == U'?' || c == U'\u3002' || c == U'\uFF01' || c == U'\uFF1F' || c == U'\u2026';
}

bool isClauseBreak(char32_t c) {
  return c == U',' || c == U';' || c == U':' || c == U'\uFF0C' || c == U'\u3001' || c == U'\u2014';
}

bool isVowel(char32_t c) {
  switch (c | 0x20) {
    case U'a':
    case U'e':
    case U'i':
    case U'o':
    case U'u':
    case U'y':
      return true;
    default:
      return false;
  }
}

bool isLatinLetter(char32_t c) { return (c | 0x20) >= U'a' && (c | 0x20) <= U'z'; }

// A script written without spaces between words: each character is a syllable.
bool isSyllabic(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// One piece of the spoken text: a syllable of some loudness, or a silence
// of some share of a syllable's time.
struct TextPiece {
  double loudness = 0;  // 0: a silence
  double weight = 1;    // its length, in syllables
};

std::vector<TextPiece> textPieces(const std::string& text) {
  std::vector<char32_t> scalars;
  for (std::size_t i = 0; i < text.size();) scalars.push_back(kw::text::nextScalar(text, i));
  std::vector<TextPiece> pieces;
  std::size_t i = 0;
  while (i < scalars.size()) {
    const char32_t c = scalars[i];
    if (isSentenceEnd(c) || isClauseBreak(c)) {
      // A run of marks ("...", "?!") is one pause; a sentence's end is the longer.
      bool end = false;
      while (i < scalars.size() && (isSentenceEnd(scalars[i]) || isClauseBreak(scalars[i]))) {
        end = end || isSentenceEnd(scalars[i]);
        ++i;
      }
      pieces.push_back({0, end ? 2.2 : 1.4});
      continue;
    }
    if (kw::text::isWhitespaceOrNewline(c)) {
      pieces.push_back({0, 0.35});
      while (i < scalars.size() && kw::text::isWhitespaceOrNewline(scalars[i])) ++i;
      continue;
    }
    if (isSyllabic(c)) {
      pieces.push_back({0.8, 1});
      ++i;
      continue;
    }
    // A word: its vowel groups are its syllables (at least one).
    const std::size_t start = i;
    while (i < scalars.size() && !kw::text::isWhitespaceOrNewline(scalars[i]) && !isSentenceEnd(scalars[i]) &&
           !isClauseBreak(scalars[i]) && !isSyllabic(scalars[i])) {
      ++i;
    }
    int syllables = 0;
    bool inVowel = false;
    for (std::size_t k = start; k < i; ++k) {
      const bool vowel = isVowel(scalars[k]);
      if (vowel && !inVowel) ++syllables;
      inVowel = vowel;
    }
    int letters = 0;
    for (std::size_t k = start; k < i; ++k) letters += isLatinLetter(scalars[k]) ? 1 : 0;
    syllables = std::max(syllables, 1);
    const bool exclaimed = i < scalars.size() && (scalars[i] == U'!' || scalars[i] == U'\uFF01');
    for (int k = 0; k < syllables; ++k) {
      double loudness = 0.6;
      if (k == 0 && letters > 3) loudness = 0.95;
      if (exclaimed) loudness = std::min(1.0, loudness + 0.25);
      pieces.push_back({loudness, 1});
    }
  }
  // The voice starts with the first syllable and ends with the last.
  while (!pieces.empty() && pieces.back().loudness == 0) pieces.pop_back();
  while (!pieces.empty() && pieces.front().loudness == 0) pieces.erase(pieces.begin());
  return pieces;
}

}  // namespace

double petSpokenSeconds(const PetBodyRules& rules, const std::string& text) {
  std::size_t scalars = 0;
  for (std::size_t i = 0; i < text.size();) {
    kw::text::nextScalar(text, i);
    ++scalars;
  }
  const auto& durations = rules.speechPlan.duration;
  const auto minimum = durations.find("minimum");
  const auto perCharacter = durations.find("perCharacter");
  return std::max(minimum == durations.end() ? 0.0 : minimum->second,
                  (perCharacter == durations.end() ? 0.0 : perCharacter->second) * static_cast<double>(scalars));
}

std::vector<double> petTextEnvelope(const PetBodyRules& rules, const std::string& text, double seconds,
                                    double frameStep) {
  const auto count = static_cast<std::size_t>(kw::clampedInt64(std::ceil(seconds / frameStep), 1, 100000));
  std::vector<double> envelope(count, 0.0);
  const std::vector<TextPiece> pieces = textPieces(text);
  // A pause must last what the planner takes for one, whatever the pace.
  const auto& prominence = rules.speechPlan.prominence;
  const auto pauseRule = prominence.find("pauseDuration");
  const double shortestPause = pauseRule == prominence.end() ? 0 : pauseRule->second;
  double syllables = 0, silences = 0;
  for (const auto& piece : pieces) (piece.loudness > 0 ? syllables : silences) += piece.weight;
  if (syllables == 0) return envelope;
  // Silences take their share of a syllable's time, but never less than a
  // pause the planner can find, and never more than half of the whole.
  const double syllable = seconds / (syllables + silences);
  const double silenceScale =
      silences > 0 ? std::min(seconds / 2 / silences, std::max(syllable, shortestPause / 1.4)) : 0;
  const double voiced = (seconds - silenceScale * silences) / syllables;
  double at = 0;
  for (const auto& piece : pieces) {
    const double length = piece.weight * (piece.loudness > 0 ? voiced : silenceScale);
    if (piece.loudness > 0) {
      for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) * frameStep;
        if (t < at || t >= at + length) continue;
        envelope[i] = piece.loudness * std::sin(3.14159265358979 * (t - at) / length);
      }
    }
    at += length;
  }
  return envelope;
}

PetMotionTimeline PetMotionTimeline::decode(const kw::JSONValue& value) {
  PetObjectReader r(value, "");
  PetMotionTimeline timeline;
  timeline.seconds = r.optionalNumber("seconds").value_or(timeline.seconds);
  timeline.fps = r.optionalNumber("fps").value_or(timeline.fps);
  timeline.seed = r.optionalString("seed").value_or(timeline.seed);
  timeline.persona = r.optionalString("persona").value_or(timeline.persona);
  timeline.mood = r.optionalString("mood").value_or(timeline.mood);
  const kw::JSONValue& steps = r.required("steps");
  if (!steps.array()) throw PetDecodingError(PetDecodingError::Kind::typeMismatch, "steps", "steps must be an array");
  for (const auto& item : *steps.array()) {
    PetObjectReader s(item, "steps");
    PetMotionStep step;
    step.kind = s.string("kind");
    const auto at = s.optionalNumber("at");
    step.from = at ? *at : s.number("from");
    step.to = at ? *at : s.number("to");
    step.text = s.optionalString("text").value_or("");
    step.seconds = s.optionalNumber("seconds").value_or(2);
    timeline.steps.push_back(std::move(step));
  }
  return timeline;
}

PetMotionTimeline PetMotionTimeline::standard() {
  PetMotionTimeline timeline;
  timeline.seconds = 90;
  timeline.steps = {
      {"tap", 6, 6, "", 0},
      {"headpat", 12, 16, "", 0},
      {"tap", 20, 20, "", 0},
      {"tap", 20.3, 20.3, "", 0},
      {"tap", 20.6, 20.6, "", 0},
      {"tap", 20.9, 20.9, "", 0},
      {"carry", 26, 29, "", 0},
      {"typing", 32, 46, "", 0},
      {"say", 50, 50, "Hmm... okay, that looks right. Nice work!", 3.2},
      {"say", 58, 58, "Are you still there?", 1.8},
      {"mood", 66, 66, "tired", 0},
      {"away", 66, 90, "", 0},
  };
  return timeline;
}

std::string petShippedRulesPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the shipped rules (" + error.message() + "); give --rules FILE");
  return (self.parent_path().parent_path() / "share/kelwick/pet-body/pet-body.json").string();
}

std::vector<PetMotionFrame> petRunMotion(std::shared_ptr<PetBodyRules> rules, const PetMotionTimeline& timeline) {
  PetIdleDirector director(rules, timeline.persona, timeline.mood, "medium", timeline.seed);
  const double dt = 1.0 / timeline.fps;
  const auto frameCount = kw::clampedInt64(std::floor(timeline.seconds * timeline.fps), 0, 10'000'000);
  std::vector<PetMotionFrame> frames;
  frames.reserve(static_cast<std::size_t>(frameCount));
  double idleSince = 0;
  for (std::int64_t i = 0; i < frameCount; ++i) {
    const double t = static_cast<double>(i) * dt;
    PetInteractionInput input;
    PetSurroundingsInput around;
    around.hour = 14;
    around.face = {200, 200};
    around.workPoint = PetPoint{640, 420};
    bool away = false;
    bool quiet = false;
    for (const auto& step : timeline.steps) {
      if (!within(step, i, timeline.fps)) continue;
      if (step.kind == "tap") input.tapped = true;
      if (step.kind == "headpat") input.headpat = true;
      if (step.kind == "carry") input.carry = PetInteractionCarry{true, 200, std::nullopt};
      if (step.kind == "typing") around.typing = true;
      if (step.kind == "away") away = true;
      if (step.kind == "dozing") around.dozing = true;
      if (step.kind == "quiet") quiet = true;
      if (step.kind == "mood") director.setMood(step.text, "medium", true);
      if (step.kind == "react") director.react(step.text, t, 1);
      if (step.kind == "say") {
        PetSpeechRequest request;
        request.text = step.text;
        request.startAt = t;
        request.audioDelay = petMotionAudioDelay;
        request.envelope = timeline.textEnvelope ? petTextEnvelope(*rules, step.text, step.seconds, request.frameStep)
                                                 : syntheticEnvelope(step.seconds, request.frameStep);
        director.planSpeech(request);
      }
    }
    // A headpat ends on the first frame after its span.
    for (const auto& step : timeline.steps) {
      if (step.kind == "headpat" && i == frameAt(step.to, timeline.fps)) input.headpat = false;
    }
    if (around.typing || !away) idleSince = t;
    around.idleSeconds = t - idleSince;
    director.setSurroundings(around);
    director.setQuiet(quiet);
    const PetIdleOutput& out = director.frame(t, dt, input);
    PetMotionFrame frame;
    frame.t = t;
    frame.pre = out.pre.toMap();
    frame.post = out.post.toMap();
    frame.reshapes = out.reshapes.toMap();
    frame.meshStickers = out.meshStickers.toMap();
    frame.gaze = director.gaze();
    frame.fps = director.renderFPS();
    frame.events = director.takeBodyEvents();
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::string petMotionTrace(const std::vector<PetMotionFrame>& frames) {
  std::string out;
  for (const auto& frame : frames) {
    kw::JSONValue::Object object;
    object.emplace("t", kw::JSONValue(std::round(frame.t * 1000) / 1000));
    kw::JSONValue::Object pre;
    for (const auto& [key, value] : frame.pre) pre.emplace(key, kw::JSONValue(std::round(value * 10000) / 10000));
    kw::JSONValue::Object post;
    for (const auto& [key, value] : frame.post) post.emplace(key, kw::JSONValue(std::round(value * 10000) / 10000));
    kw::JSONValue::Array events;
    for (const auto& event : frame.events) events.emplace_back(event.event + (event.kind ? ":" + *event.kind : ""));
    object.emplace("pre", kw::JSONValue(std::move(pre)));
    object.emplace("post", kw::JSONValue(std::move(post)));
    object.emplace("gaze", kw::JSONValue(frame.gaze));
    object.emplace("events", kw::JSONValue(std::move(events)));
    out += kw::writeJSON(kw::JSONValue(std::move(object)));
    out += '\n';
  }
  return out;
}

}  // namespace kw
