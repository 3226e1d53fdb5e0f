#include "character/behaviour/PetExpressionRules.h"

namespace kw {

namespace {
std::map<std::string, std::vector<std::string>> decodePhraseLists(const kw::JSONValue& value, const std::string& path) {
  return petDecodeMap<std::vector<std::string>>(value, path, petDecodeStrings);
}
}  // namespace

PetExpressionSpeechWord PetExpressionSpeechWord::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetExpressionSpeechWord w;
  w.action = r.string("action");
  w.zh = r.strings("zh");
  w.en = r.strings("en");
  w.ja = r.strings("ja");
  w.hesitant = r.optionalField("hesitant", petDecodeBool);
  w.repeated = r.optionalField("repeated", decodePhraseLists);
  return w;
}

PetExpressionSpeechRules PetExpressionSpeechRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetExpressionSpeechRules s;
  s.maximum = r.integer("maximum");
  s.shortExclamation = r.integer("shortExclamation");
  s.punctuation = r.stringMap("punctuation");
  s.words = petDecodeArray<Word>(r.required("words"), r.pathOf("words"), &PetExpressionSpeechWord::decode);
  return s;
}

PetExpressionSurroundingsRules PetExpressionSurroundingsRules::decode(const kw::JSONValue& value,
                                                                      const std::string& path) {
  PetObjectReader r(value, path);
  PetExpressionSurroundingsRules s;
  s.away = r.number("away");
  s.pause = r.number("pause");
  s.pauseInterval = r.number("pauseInterval");
  s.typing = r.number("typing");
  s.typingInterval = r.number("typingInterval");
  s.windowInterval = r.number("windowInterval");
  s.nightStart = r.number("nightStart");
  s.nightEnd = r.number("nightEnd");
  s.nightInterval = r.number("nightInterval");
  s.questionWait = r.number("questionWait");
  s.cursorInterval = r.number("cursorInterval");
  s.neglected = r.number("neglected");
  s.neglectedInterval = r.number("neglectedInterval");
  s.actions = r.stringMap("actions");
  return s;
}

PetExpressionTouchRules PetExpressionTouchRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetExpressionTouchRules t;
  t.tapWindow = r.number("tapWindow");
  t.afterTaps = r.number("afterTaps");
  t.headpatLong = r.number("headpatLong");
  t.heldAfter = r.number("heldAfter");
  t.tapCount = r.integer("tapCount");
  t.winkEvery = r.integer("winkEvery");
  t.heldPersona = r.string("heldPersona");
  t.actions = r.stringMap("actions");
  return t;
}

PetExpressionRules PetExpressionRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetExpressionRules e;
  e.offsetSigns = r.numberMap("offsetSigns");
  e.smileClosure = r.number("smileClosure");
  e.sadMoods = r.strings("sadMoods");
  e.laughMoods = r.strings("laughMoods");
  e.pricklyMoods = r.strings("pricklyMoods");
  e.speech = r.field("speech", &PetExpressionSpeechRules::decode);
  e.surroundings = r.field("surroundings", &PetExpressionSurroundingsRules::decode);
  e.touch = r.field("touch", &PetExpressionTouchRules::decode);
  return e;
}

PetExpressionEntry PetExpressionEntry::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetExpressionEntry e;
  e.action = r.string("action");
  e.name = r.string("name");
  e.mood = r.string("mood");
  e.triggers = r.strings("triggers");
  return e;
}

}  // namespace kw
