#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "character/mesh/KWMesh.h"

namespace kw::mesh {

// One parsed operation (also the form of an arm record): its text and
// number parameters, keys in byte order.
struct LimbOperation {
  std::map<std::string, std::string> text;
  std::map<std::string, double> numbers;

  const std::string* textParameter(const std::string& key) const {
    const auto it = text.find(key);
    return it == text.end() ? nullptr : &it->second;
  }
  bool flag(const std::string& key) const {
    const auto it = numbers.find(key);
    return it != numbers.end() && it->second != 0;
  }
};

}  // namespace kw::mesh

// The parsed limb mesh rules (the C interface's opaque type, so outside
// the namespace). Immutable once returned by
// kw_limb_mesh_rules_create.
struct KWLimbMeshRules {
  double pixelsPerUnit = 1, originX = 0, originY = 0;
  std::map<std::string, std::uint32_t> meshes;  // name -> vertex count, byte order
  std::map<std::string, kw::mesh::LimbOperation> arms;    // "L", "R"
  std::string shirt;
  std::vector<std::string> legs;
  std::vector<std::string> head;
  std::vector<std::string> rigidHead;
  std::map<std::string, std::vector<std::int32_t>> rings;  // without "collar"
  std::int32_t collar = 0;
  std::map<std::string, double> constants;  // without "shirt"
  std::map<std::string, double> shirtConstants;
  std::map<std::string, std::vector<kw::mesh::LimbOperation>> operations;  // by action name
};
