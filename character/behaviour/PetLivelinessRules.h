#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "character/behaviour/PetJSONDecoding.h"

namespace kw {

// The liveliness sections of the body rules document: what the character
// does on its own (bursts and chains of gestures, their variation, the gaze
// wandering, idle drifts, speech gestures and nodding off). Ranges are read
// as plain arrays; the liveliness validation requires them to be pairs.

struct PetBurstRules {
  std::vector<std::vector<double>> counts;  // [size, weight] pairs
  std::vector<double> gap;
  std::vector<double> cooldownQuietMultipliers;
  double daydreamChance = 0;
  double daydreamMultiplier = 0;
  double chainChance = 0;
  double recentWeight = 0;
  std::int64_t recentCount = 0;
  std::vector<PetBodyNamed<double>> sources;

  static PetBurstRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetActionVariation {
  std::vector<double> duration;
  std::vector<double> amplitude;
  std::int64_t peakSamples = 0;
  double eyeLead = 0;
  double overshoot = 0;
  double overshootDuration = 0;
  double blinkThreshold = 0;
  double blinkChance = 0;

  static PetActionVariation decode(const kw::JSONValue& value, const std::string& path);
};

struct PetGazeVariation {
  double glanceChance = 0;
  double longChance = 0;
  double dwellMultiplier = 0;
  double longMultiplier = 0;
  double headJitterScale = 0;
  std::vector<double> glanceDuration;
  std::vector<double> jitterX;
  std::vector<double> jitterY;

  static PetGazeVariation decode(const kw::JSONValue& value, const std::string& path);
};

struct PetIdleDrift {
  std::vector<double> duration;
  std::vector<double> range;
  std::vector<double> envelopeDuration;
  std::vector<double> envelopeRange;
  double scale = 0;

  static PetIdleDrift decode(const kw::JSONValue& value, const std::string& path);
};

struct PetSpeechPlanMouth {
  std::map<std::string, double> caps;  // energy -> largest opening
  double threshold = 0, gain = 0, attack = 0, release = 0, formMax = 0, formCenter = 0;

  static PetSpeechPlanMouth decode(const kw::JSONValue& value, const std::string& path);
};

struct PetSpeechPlanCurve {
  double d = 0;
  double offset = 0;
  // Texts may hold "$mult", "$amplitude" and "$delay", replaced when a plan
  // is compiled.
  PetExpressionMap channels;

  static PetSpeechPlanCurve decode(const kw::JSONValue& value, const std::string& path);
};

struct PetSpeechPlanRules {
  using Mouth = PetSpeechPlanMouth;
  using Curve = PetSpeechPlanCurve;

  std::map<std::string, double> energyMultiplier;
  std::map<std::string, double> personaMultiplier;
  std::map<std::string, double> duration;
  std::map<std::string, double> prominence;
  std::map<std::string, double> aside;
  std::vector<double> multiplierRange;
  std::vector<double> tiltEvery;
  std::vector<double> beatDuration;
  std::vector<double> nodAmplitude;
  std::vector<double> shiftInterval;
  std::vector<double> shiftDuration;
  std::vector<double> awayInterval;
  std::vector<double> awayDuration;
  std::vector<double> hold;
  std::vector<std::string> awayActions;
  std::vector<std::string> pricklyMoods;
  std::vector<std::string> awayMoods;
  std::vector<std::string> awayEnergies;
  std::string browEnergy;
  double tiltAmplitude = 0;
  double sideChance = 0;
  double releaseDuration = 0;
  double headDrift = 0;
  double facingPull = 0;
  double facingDuration = 0;
  Mouth mouth;
  std::map<std::string, Curve> curves;

  static PetSpeechPlanRules decode(const kw::JSONValue& value, const std::string& path);
};

// One step of a chain: a fixed action, or a choice among several.
struct PetChainStep {
  enum class Kind : std::uint8_t { fixed, choices };
  Kind kind = Kind::fixed;
  std::string name;                  // fixed
  std::vector<std::string> choices;  // choices

  static PetChainStep fixed(std::string name) { return {Kind::fixed, std::move(name), {}}; }
  static PetChainStep choicesOf(std::vector<std::string> names) { return {Kind::choices, {}, std::move(names)}; }
  static PetChainStep decode(const kw::JSONValue& value, const std::string& path);
};

struct PetChain {
  using Step = PetChainStep;

  std::string id;
  std::optional<std::vector<std::string>> personas;
  std::optional<std::vector<std::string>> energies;
  std::optional<std::vector<std::string>> moods;
  std::optional<std::vector<std::string>> notMoods;
  std::vector<Step> steps;
  std::optional<std::vector<std::vector<double>>> gaps;

  static PetChain decode(const kw::JSONValue& value, const std::string& path);
};

struct PetNodOffRules {
  std::map<std::string, double> moods;
  double period = 0;
  double sinkDuration = 0;
  double wakeDuration = 0;
  double settleDuration = 0;
  double sinkY = 0;
  double wakeY = 0;
  double sinkEyes = 0;
  double wakeEyes = 0;

  static PetNodOffRules decode(const kw::JSONValue& value, const std::string& path);
};

// How the character's own rhythms vary, so that none of them ticks like a
// metronome: each breath, each nod-off cycle, the touch answers of a persona
// and its speaking mouth. The whole section is optional; without it (or
// without a member) the rhythm keeps its plain, fixed timing.
struct PetRhythmRules {
  // How one persona speaks: the mouth's opening for the same loudness, and
  // the shortest spacing of its speech beats as a multiple of the rules'.
  struct Speech {
    double mouth = 1;
    double beatSpacing = 1;
  };

  double breathPeriodJitter = 0;  // each breath lasts the tempo's period times 1 ± up to this
  double breathDepthJitter = 0;   // and breathes that much deeper or shallower
  double blinkClose = 0.5;        // the share of a blink spent closing the lids; the rest opens them
  // The greeting brow flash waits for the gaze to have been off the user
  // this long (seconds); a return after an absence greets regardless.
  double greetUnseen = 0;
  double nodOffJitter = 0;                              // each nod-off cycle lasts the period times 1 ± up to this
  std::map<std::string, double> nodOffPersona;          // persona -> multiplier of the nod-off period
  std::map<std::string, Speech> speech;                 // by persona
  double tapMemory = 0;                                 // seconds a tap still counts toward the next one's answer
  std::map<std::string, std::vector<double>> tapScale;  // persona -> the touch answer's scale for the 1st, 2nd... tap
  std::map<std::string, double> burstScale;             // persona -> the scale of its answer to a burst of quick taps
  // A tap's answer starts this far into its curve (seconds), so that the
  // head moves at once even when the gesture eases in.
  double tapLead = 0;

  // Throws PetDecodingError, also for values that would stop a rhythm
  // (a jitter of 1 or more, a blink that never closes or never opens).
  static PetRhythmRules decode(const kw::JSONValue& value, const std::string& path);

  double nodOffMultiplier(const std::string& persona) const;
  Speech speechOf(const std::string& persona) const;
  // The scale of a touch answer that is the `count`th tap within the memory
  // (1 for the first); the last entry holds for every later tap.
  double tapScaleOf(const std::string& persona, std::size_t count) const;
  double burstScaleOf(const std::string& persona) const;
};

// The nod-off pose at time t of the nod cycle: (head y offset, eye factor).
std::pair<double, double> petNodOffPose(const PetNodOffRules& rules, double t);

}  // namespace kw
