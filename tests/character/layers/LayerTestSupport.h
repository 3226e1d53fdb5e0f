#pragma once

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/behaviour/PetBodyRules.h"
#include "support/json/JSON.h"
#include "support/json/JSONValue.h"

namespace kw {

namespace layerstest {

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string resource(const std::string& name) { return readText(std::string(KW_RESOURCES_DIR) + "/" + name); }

// The shipped body rules with some top-level sections replaced by the JSON
// texts given, so that a test states the numbers it relies on.
inline std::shared_ptr<PetBodyRules> rulesWith(std::initializer_list<std::pair<const char*, const char*>> sections) {
  kw::JSONValue document = kw::parseJSON(resource("pet-body/pet-body.json"));
  for (const auto& [name, text] : sections) (*document.mutableObject())[name] = kw::parseJSON(text);
  return PetBodyRules::loadData(kw::writeJSON(document));
}

// "event status [kind] [reason] [durationMs]" for each event, for compact
// comparisons.
inline std::vector<std::string> describe(const std::vector<NativePetBodyEvent>& events) {
  std::vector<std::string> lines;
  for (const auto& e : events) {
    std::ostringstream line;
    line << e.event << ' ' << e.status.value_or("-");
    if (e.kind) line << " kind=" << *e.kind;
    if (e.reason) line << " reason=" << *e.reason;
    if (e.durationMs) line << " ms=" << *e.durationMs;
    lines.push_back(line.str());
  }
  return lines;
}

}  // namespace layerstest

}  // namespace kw
