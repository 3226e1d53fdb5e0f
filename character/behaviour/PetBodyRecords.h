#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "character/behaviour/PetCompiledCurves.h"
#include "character/behaviour/PetFaceBlend.h"
#include "character/behaviour/PetJSONDecoding.h"

namespace kw {

// The records of the director's own sections of the body rules document:
// personas and their resting faces, moods and their faces, the tempo, energy
// and gaze tables, actions, reactions, physics sways, the speech mood hold
// and the engine's tuning constants. Plain values; the loader checks them
// against each other after decoding.

struct PetBodyPersonaIdle {
  double sway = 0;
  std::optional<std::vector<double>> bob;
  std::optional<std::vector<double>> wag;
  std::optional<std::vector<double>> tiltSway;
  std::optional<std::vector<double>> shift;

  static PetBodyPersonaIdle decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyPersona {
  using Idle = PetBodyPersonaIdle;

  double initiative = 0;
  double soft = 0;
  double gain = 0;
  std::optional<double> warmGain;
  double tempo = 0;
  double youDwell = 0;
  std::map<std::string, double> base;
  Idle idle;
  std::vector<std::string> pool;

  static PetBodyPersona decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyPersonaFace {
  double eyes = 0;
  double mouth = 0;
  double open = 0;
  double blink = 0;
  double greet = 0;
  double hold = 0;
  double publicFlat = 0;
  double leak = 0;
  double blushAtYou = 0;
  std::optional<double> wink;
  std::optional<double> asym;

  static PetBodyPersonaFace decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyMood {
  std::map<std::string, double> p;
  std::string tempo;
  std::string energy;
  std::vector<PetBodyNamed<double>> gazeEntries;  // JSON key "gaze"
  std::optional<bool> gazeLocked;
  std::optional<std::map<std::string, double>> poolWeights;
  std::optional<std::vector<double>> gazeDwell;
  std::optional<double> gazeStiff;
  double rate = 0;
  std::vector<std::string> pool;

  // The gaze targets as (name, weight) pairs in file order.
  std::vector<std::pair<std::string, double>> gaze() const;

  static PetBodyMood decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyFace {
  std::optional<double> tear;
  std::optional<double> eyeY;
  double eyes = 0;
  double brow = 0;
  double mouth = 0;
  double open = 0;
  double blink = 0;
  double blush = 0;
  double asym = 0;
  double wink = 0;
  double shimmer = 0;
  std::map<std::string, double> you;

  static PetBodyFace decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyTempo {
  double breath = 0;
  double stiff = 0;
  std::vector<double> blink;
  double sway = 0;
  double swayPeriod = 0;
  std::vector<double> dwell;
  bool stalls = false;

  static PetBodyTempo decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyEnergy {
  double amp = 0;
  double depth = 0;
  std::vector<double> every;
  std::vector<double> quiet;

  static PetBodyEnergy decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyGaze {
  double x = 0;
  double y = 0;
  double wx = 0;
  double wy = 0;

  static PetBodyGaze decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyAction {
  double d = 0;
  PetExpressionMap channels;
  std::optional<PetExpressionMap> stickers;
  std::optional<std::string> envelope;
  std::optional<std::string> eyeWeight;
  std::optional<PetExpressionMap> targets;
  std::optional<PetExpressionMap> offsets;
  std::optional<PetExpressionMap> reshapes;
  std::optional<PetExpressionMap> meshStickers;
  std::optional<std::string> freeze;
  std::optional<std::string> noBlink;
  PetCompiledAction compiled;  // filled when the rules load

  static PetBodyAction decode(const kw::JSONValue& value, const std::string& path);
};

// A curve without its own duration: reactions and the slow carry phase.
struct PetBodyCurve {
  PetExpressionMap channels;
  std::optional<PetExpressionMap> stickers;
  std::optional<PetFaceBlend> face;
  PetCompiledCurve compiled;  // filled when the rules load

  static PetBodyCurve decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyReaction {
  double d = 0;
  std::map<std::string, PetBodyCurve> by;  // persona -> curve; "cool-tsun" is the fallback

  static PetBodyReaction decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodyPhysicsSway {
  std::string id;
  double amplitude = 0;
  std::vector<double> duration;
  std::vector<double> reach;
  double crossChance = 0;
  double negativeChance = 0;

  static PetBodyPhysicsSway decode(const kw::JSONValue& value, const std::string& path);
};

struct PetBodySpeechMoodHold {
  double seconds = 0;

  static PetBodySpeechMoodHold decode(const kw::JSONValue& value, const std::string& path);
};

// The engine's ninety tuning constants, all required.
struct PetBodyEngine {
  double moodBlend = 0, gainMax = 0, gazeSoft = 0, gazeHard = 0, downMouth = 0, downEyes = 0, downBlush = 0,
         restEyes = 0, headX = 0, headY = 0, habitYield = 0, habitScale = 0, intervalBase = 0, intervalInitiative = 0,
         intervalIntensityBase = 0, intervalIntensity = 0, actionStart = 0, actionStartSpread = 0, blinkBroken = 0,
         blinkDuration = 0, dwellMin = 0, stallChance = 0, stallStart = 0, stallSpread = 0, gazeBlinkDistance = 0,
         gazeBlinkChance = 0, gazeBlinkInterval = 0, greetDelay = 0, leakDelay = 0, leakSideChance = 0,
         personaActionBase = 0, personaActionInitiative = 0, actionSideChance = 0, actionAmpBase = 0,
         actionAmpIntensity = 0, reactionPause = 0, swayX = 0, swayXPhase = 0, swayZ = 0, swayZPeriod = 0, swayLean = 0,
         swayLeanPeriod = 0, swayLeanPhase = 0, shiftDuration = 0, shiftPositive = 0, shiftNegative = 0, shiftHead = 0,
         breathY = 0, breathScale = 0, toYouY = 0, bobSlump = 0, readSteps = 0, readCenter = 0, readDegrees = 0,
         readInterval = 0, readSpread = 0, microInitial = 0, microCenter = 0, microX = 0, microY = 0, microInterval = 0,
         microSpread = 0, saccade = 0, onYouDegrees = 0, onYouTime = 0, faceIn = 0, faceOut = 0, doubleChance = 0,
         doubleInterval = 0, asymMax = 0, angleMax = 0, leanMax = 0, turnMax = 0, slumpMax = 0, breathUnitScale = 0,
         breathUnitOffset = 0, restAngle = 0, stickerAt = 0, stickerDuration = 0, starMax = 0, starTime = 0,
         shimmerAmp = 0, shimmerMin = 0, shimmerPeriod1 = 0, shimmerPeriod2 = 0, shimmerPeriod3 = 0, shimmerPeriod4 = 0,
         shimmerPhase2 = 0, shimmerPhase3 = 0, shimmerPhase4 = 0;

  // The JSON keys in declaration order, each with its member.
  struct Key {
    const char* name;
    double PetBodyEngine::*member;
  };
  static const std::vector<Key>& keys();

  static PetBodyEngine decode(const kw::JSONValue& value, const std::string& path);
};

}  // namespace kw
