#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/json/JSON.h"
#include "support/json/JSONValue.h"

namespace kw {

// The small valid rules document of these tests, and single edits of it.
namespace behaviourtest {

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string dataPath(std::string_view name) {
  return std::string(KW_BEHAVIOUR_TEST_DATA) + "/" + std::string(name);
}
inline std::string resourcePath(std::string_view name) {
  return std::string(KW_RESOURCES_DIR) + "/" + std::string(name);
}

inline kw::JSONValue smallDocument() { return kw::parseJSON(readText(dataPath("small-body.json"))); }

// The value at a "/"-separated path; numeric segments index arrays. The
// missing members are created as objects on the way.
inline kw::JSONValue& at(kw::JSONValue& root, std::string_view path) {
  kw::JSONValue* node = &root;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string segment(path.substr(start, end - start));
    if (node->isNull()) *node = kw::JSONValue(kw::JSONValue::Object{});
    if (auto* array = node->mutableArray()) {
      node = &(*array)[std::stoul(segment)];
    } else {
      node = &(*node->mutableObject())[segment];
    }
    start = end + 1;
  }
  return *node;
}

inline void erase(kw::JSONValue& root, std::string_view path) {
  const std::size_t slash = path.rfind('/');
  kw::JSONValue& parent = slash == std::string_view::npos ? root : at(root, path.substr(0, slash));
  const std::string last(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (auto* array = parent.mutableArray()) {
    array->erase(array->begin() + static_cast<long>(std::stoul(last)));
  } else {
    parent.mutableObject()->erase(last);
  }
}

}  // namespace behaviourtest

}  // namespace kw
