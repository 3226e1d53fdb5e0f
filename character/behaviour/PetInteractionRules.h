#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "character/behaviour/PetBodyRecords.h"
#include "character/behaviour/PetFaceBlend.h"

namespace kw {

// The sections of the body rules document that configure the interaction
// layer: carrying, thinking, coaxing, persona transitions and speech.

struct PetCarryStyleHeld {
  std::optional<double> d;  // absent: plays while the carry lasts, with d = 1
  PetExpressionMap channels;
  std::optional<PetExpressionMap> stickers;
  std::optional<PetFaceBlend> face;
  PetCompiledCurve compiled;  // filled when the rules load

  static PetCarryStyleHeld decode(const kw::JSONValue& value, const std::string& path);
};

struct PetCarryStyle {
  using Held = PetCarryStyleHeld;

  std::optional<double> after;
  std::optional<Held> held;
  std::optional<PetBodyCurve> slow;
  std::optional<bool> fast;
  std::optional<PetTimedCurve> release;

  static PetCarryStyle decode(const kw::JSONValue& value, const std::string& path);
};

struct PetCarryRules {
  using Style = PetCarryStyle;

  double fastSpeed = 0;
  double fastCooldown = 0;
  PetTimedCurve blank;
  std::map<std::string, Style> by;  // persona -> style

  static PetCarryRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetThinkingRules {
  std::map<std::string, std::string> gaze;  // persona -> gaze name

  static PetThinkingRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetCoaxPeek {
  std::string persona;
  double every = 0;
  double d = 0;
  PetExpressionMap channels;
  PetCompiledChannels compiled;  // filled when the rules load

  static PetCoaxPeek decode(const kw::JSONValue& value, const std::string& path);
};

struct PetCoaxRules {
  using Peek = PetCoaxPeek;

  std::map<std::string, std::int64_t> taps;  // kept with the rules; nothing reads it
  Peek peek;

  static PetCoaxRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetPersonaTransitionRules {
  double duration = 0;
  double switchAt = 0;

  static PetPersonaTransitionRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetSpeechAway {
  double after = 0;
  double duration = 0;
  std::vector<std::string> moods;
  std::vector<std::string> personas;
  std::string gaze;

  static PetSpeechAway decode(const kw::JSONValue& value, const std::string& path);
};

struct PetSpeechStress {
  double low = 0;
  double high = 0;
  double interval = 0;
  std::string energy;
  std::string action;
  double strength = 0;

  static PetSpeechStress decode(const kw::JSONValue& value, const std::string& path);
};

struct PetSpeechPause {
  double lip = 0;
  double duration = 0;
  double interval = 0;

  static PetSpeechPause decode(const kw::JSONValue& value, const std::string& path);
};

struct PetSpeechRules {
  using Away = PetSpeechAway;
  using Stress = PetSpeechStress;
  using Pause = PetSpeechPause;

  PetTimedCurve look;
  Away away;
  Stress stress;
  Pause pause;

  static PetSpeechRules decode(const kw::JSONValue& value, const std::string& path);
};

}  // namespace kw
