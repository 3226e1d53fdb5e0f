#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "character/behaviour/PetBodyRules.h"
#include "character/director/PetIdleDirector.h"
#include "support/json/JSON.h"

namespace kw {

namespace directortest {

// The shipped rules, loaded once; tests that edit rules take a copy.
inline std::shared_ptr<PetBodyRules> shippedRules() {
  static const std::shared_ptr<PetBodyRules> rules =
      PetBodyRules::load(std::string(KW_RESOURCES_DIR) + "/pet-body/pet-body.json");
  return rules;
}

inline std::shared_ptr<PetBodyRules> editableRules() { return std::make_shared<PetBodyRules>(*shippedRules()); }

// The shipped document edited as JSON and loaded again, for tests that add
// actions or reactions of their own: they go through every load step.
inline std::shared_ptr<PetBodyRules> rulesWith(const std::function<void(kw::JSONValue::Object&)>& edit) {
  std::ifstream in(std::string(KW_RESOURCES_DIR) + "/pet-body/pet-body.json", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  kw::JSONValue document = kw::parseJSON(bytes.str());
  edit(*document.mutableObject());
  return PetBodyRules::loadData(kw::writeJSON(document));
}

inline std::unique_ptr<PetIdleDirector> director(std::shared_ptr<PetBodyRules> rules = shippedRules(),
                                                 const std::string& seed = "native-idle",
                                                 const std::string& persona = "cool-tsun",
                                                 const std::string& mood = "neutral") {
  return std::make_unique<PetIdleDirector>(std::move(rules), persona, mood, "medium", seed);
}

// One frame's output written compactly, keys in order, for comparing runs.
inline std::string trace(const PetIdleOutput& out) {
  kw::JSONValue::Object object;
  auto add = [&](const char* name, const std::map<std::string, double>& values) {
    kw::JSONValue::Object map;
    for (const auto& [key, value] : values) map.emplace(key, kw::JSONValue(value));
    object.emplace(name, kw::JSONValue(std::move(map)));
  };
  add("pre", out.pre.toMap());
  add("post", out.post.toMap());
  add("postAdd", out.postAdd.toMap());
  add("physicsInput", out.physicsInput.toMap());
  add("reshapes", out.reshapes.toMap());
  add("meshStickers", out.meshStickers.toMap());
  return kw::writeJSON(kw::JSONValue(std::move(object)));
}

}  // namespace directortest

// Reaches the director's state, for tests that set up a moment directly
// (a blink due now, a gaze held, a clock moved) instead of playing up to it.
class PetIdleDirectorProbe {
 public:
  static PetIdleDirector::Eyes& eyes(PetIdleDirector& d) { return d.eyes_; }
  static PetIdleDirector::Actions& actions(PetIdleDirector& d) { return d.actions_; }
  static PetIdleDirector::Speech& speech(PetIdleDirector& d) { return d.speech_; }
  static void setTime(PetIdleDirector& d, double t) { d.setTime(t); }
};

}  // namespace kw
