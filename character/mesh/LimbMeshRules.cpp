#include "character/mesh/LimbMeshRules.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

#include "character/mesh/MeshRulesReader.h"
#include "support/base/Numeric.h"

using kw::JSONValue;
using kw::mesh::LimbOperation;
using kw::mesh::MeshRulesReader;

namespace {

const MeshRulesReader& reader() {
  static const MeshRulesReader read({"Invalid limb name", "Invalid limb number", "Invalid limb names"});
  return read;
}

LimbOperation operation(const JSONValue& value) {
  const JSONValue::Object* entries = value.object();
  if (entries == nullptr) MeshRulesReader::refuse("Invalid limb operation");
  LimbOperation out;
  for (const auto& [key, item] : *entries) {
    const JSONValue keyText(key);
    if (item.isString()) {
      out.text[reader().name(keyText)] = reader().name(item);
    } else {
      out.numbers[reader().name(keyText)] = reader().number(item);
    }
  }
  return out;
}

// Ring indices are vertex indices: truncated toward zero and held in 32
// bits. A value beyond that range can only be out of its mesh, which the
// engine checks; saturating keeps it so without an undefined conversion.
std::int32_t index(double value) { return static_cast<std::int32_t>(kw::clampedInt64(value, INT32_MIN, INT32_MAX)); }

void appendOperations(KWLimbMeshRules& rules, const std::string& action, const JSONValue& list) {
  for (const JSONValue& item : MeshRulesReader::array(list)) rules.operations[action].push_back(operation(item));
}

KWLimbMeshRules parse(const char* text) {
  const MeshRulesReader& read = reader();
  const JSONValue document = MeshRulesReader::document(text);
  KWLimbMeshRules rules;

  if (read.number(MeshRulesReader::member(document, "schemaVersion")) != 2) {
    MeshRulesReader::refuse("Unknown schema version");
  }
  const JSONValue& coordinates = MeshRulesReader::member(document, "coordinates");
  rules.pixelsPerUnit = read.number(MeshRulesReader::member(coordinates, "pixelsPerUnit"));
  rules.originX = read.number(MeshRulesReader::member(coordinates, "originX"));
  rules.originY = read.number(MeshRulesReader::member(coordinates, "originY"));
  if (!(rules.pixelsPerUnit > 0)) MeshRulesReader::refuse("Invalid pixels per unit");

  for (const auto& [key, value] : MeshRulesReader::object(MeshRulesReader::member(document, "meshes"))) {
    const double count = read.number(value);
    if (!(count > 0) || std::floor(count) != count || count > UINT32_MAX) {
      MeshRulesReader::refuse("Invalid vertex count");
    }
    rules.meshes[read.name(JSONValue(key))] = static_cast<std::uint32_t>(count);
  }

  const JSONValue& arms = MeshRulesReader::member(document, "arms");
  for (const char* side : {"L", "R"}) rules.arms[side] = operation(MeshRulesReader::member(arms, side));

  rules.shirt = read.name(MeshRulesReader::member(document, "shirt"));
  rules.legs = read.names(MeshRulesReader::member(document, "legs"));
  rules.head = read.names(MeshRulesReader::member(document, "head"));
  rules.rigidHead = read.names(MeshRulesReader::member(document, "rigidHead"));

  const JSONValue& rings = MeshRulesReader::member(document, "rings");
  rules.collar = index(read.number(MeshRulesReader::member(rings, "collar")));
  for (const auto& [key, value] : MeshRulesReader::object(rings)) {
    if (key == "collar") continue;
    const std::string name = read.name(JSONValue(key));
    for (const JSONValue& item : MeshRulesReader::array(value)) rules.rings[name].push_back(index(read.number(item)));
  }

  if (const JSONValue& constants = MeshRulesReader::member(document, "constants"); !constants.isNull()) {
    for (const auto& [key, value] : MeshRulesReader::object(constants)) {
      if (key == "shirt") continue;
      rules.constants[read.name(JSONValue(key))] = read.number(value);
    }
    if (const JSONValue& shirt = MeshRulesReader::member(constants, "shirt"); !shirt.isNull()) {
      for (const auto& [key, value] : MeshRulesReader::object(shirt)) {
        rules.shirtConstants[read.name(JSONValue(key))] = read.number(value);
      }
    }
  }

  // An action without "operations" (the behaviour layers' own clips may
  // carry none) simply has no list; an action named "drag" shares its list
  // with the drag section, its own operations first.
  if (const JSONValue& actions = MeshRulesReader::member(document, "actions"); !actions.isNull()) {
    for (const auto& [key, value] : MeshRulesReader::object(actions)) {
      const JSONValue& list = MeshRulesReader::member(value, "operations");
      if (!list.isNull()) appendOperations(rules, key, list);
    }
  }
  if (const JSONValue& drag = MeshRulesReader::member(document, "drag"); !drag.isNull()) {
    const JSONValue& list = MeshRulesReader::member(drag, "operations");
    if (!list.isNull()) appendOperations(rules, "drag", list);
  }

  if (rules.meshes.empty() || rules.legs.size() != 2 || rules.operations.empty()) {
    MeshRulesReader::refuse("Incomplete limb rules");
  }
  return rules;
}

}  // namespace

extern "C" KWLimbMeshRules* kw_limb_mesh_rules_create(const char* text) {
  try {
    return std::make_unique<KWLimbMeshRules>(parse(text)).release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

extern "C" void kw_limb_mesh_rules_destroy(KWLimbMeshRules* rules) { delete rules; }

extern "C" int32_t kw_limb_mesh_validate(const KWLimbMeshRules* rules, const KWFaceMesh* meshes,
                                         std::size_t meshCount) {
  if (rules == nullptr || meshes == nullptr) return 0;
  if (rules->meshes.empty()) return 1;
  if (meshCount == 0) return 0;
  for (const auto& [name, vertices] : rules->meshes) {
    const KWFaceMesh* found = nullptr;
    for (std::size_t i = 0; i < meshCount && found == nullptr; ++i) {
      if (meshes[i].id != nullptr && std::strcmp(meshes[i].id, name.c_str()) == 0) found = &meshes[i];
    }
    if (found == nullptr || found->vertices == nullptr || found->count != 2 * static_cast<std::size_t>(vertices)) {
      return 0;
    }
  }
  return 1;
}
