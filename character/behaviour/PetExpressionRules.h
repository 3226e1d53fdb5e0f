#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "character/behaviour/PetJSONDecoding.h"

namespace kw {

// What the character answers touches, surroundings and its own words with:
// the "expressionRules" section and the "expressions" table of the body
// rules document.

struct PetExpressionSpeechWord {
  std::string action;
  std::vector<std::string> zh;
  std::vector<std::string> en;
  std::vector<std::string> ja;
  std::optional<bool> hesitant;
  std::optional<std::map<std::string, std::vector<std::string>>> repeated;

  static PetExpressionSpeechWord decode(const kw::JSONValue& value, const std::string& path);
};

struct PetExpressionSpeechRules {
  using Word = PetExpressionSpeechWord;

  std::int64_t maximum = 0;
  std::int64_t shortExclamation = 0;
  std::map<std::string, std::string> punctuation;  // kind -> action
  std::vector<Word> words;

  static PetExpressionSpeechRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetExpressionSurroundingsRules {
  double away = 0, pause = 0, pauseInterval = 0, typing = 0, typingInterval = 0, windowInterval = 0, nightStart = 0,
         nightEnd = 0, nightInterval = 0, questionWait = 0, cursorInterval = 0, neglected = 0, neglectedInterval = 0;
  std::map<std::string, std::string> actions;  // trigger -> action

  static PetExpressionSurroundingsRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetExpressionTouchRules {
  double tapWindow = 0, afterTaps = 0, headpatLong = 0, heldAfter = 0;
  std::int64_t tapCount = 0;
  std::int64_t winkEvery = 0;
  std::string heldPersona;
  std::map<std::string, std::string> actions;  // trigger -> action

  static PetExpressionTouchRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetExpressionRules {
  using Speech = PetExpressionSpeechRules;
  using Surroundings = PetExpressionSurroundingsRules;
  using Touch = PetExpressionTouchRules;

  std::map<std::string, double> offsetSigns;
  double smileClosure = 0;
  std::vector<std::string> sadMoods;
  std::vector<std::string> laughMoods;
  std::vector<std::string> pricklyMoods;
  Speech speech;
  Surroundings surroundings;
  Touch touch;

  static PetExpressionRules decode(const kw::JSONValue& value, const std::string& path);
};

// An entry of the "expressions" table: which action plays an expression.
struct PetExpressionEntry {
  std::string action;
  std::string name;
  std::string mood;
  std::vector<std::string> triggers;

  static PetExpressionEntry decode(const kw::JSONValue& value, const std::string& path);
};

}  // namespace kw
