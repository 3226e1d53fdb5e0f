#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/mesh/LimbMeshRules.h"
#include "tests/character/mesh/MeshTestSupport.h"

namespace kw::mesh::test {

// A small stick figure in the limb pixel space (one pixel per model unit,
// y down): two legs of 2 × 6 vertices standing on y = 200, a shirt, a head
// and two arms of five meshes each.
inline const char* limbRules() {
  return R"({
    "schemaVersion": 2,
    "coordinates": {"pixelsPerUnit": 1, "originX": 0, "originY": 0},
    "meshes": {"LegL": 12, "LegR": 12, "Shirt": 9, "Head": 4,
               "UpperL": 6, "ForeL": 6, "HandL": 4, "BandL": 4, "SleeveL": 4,
               "UpperR": 6, "ForeR": 6, "HandR": 4, "BandR": 4, "SleeveR": 4},
    "arms": {"L": {"upper": "UpperL", "fore": "ForeL", "hand": "HandL", "band": "BandL", "sleeve": "SleeveL", "sign": 1},
             "R": {"upper": "UpperR", "fore": "ForeR", "hand": "HandR", "band": "BandR", "sleeve": "SleeveR", "sign": -1}},
    "shirt": "Shirt",
    "legs": ["LegL", "LegR"],
    "head": ["Head"],
    "rigidHead": ["Head"],
    "rings": {"collar": 1, "knee": [4, 5], "ankle": [8, 9], "shoe": [8, 9, 10, 11], "sole": [10, 11],
              "shoulder": [0, 4], "upperElbow": [4, 6], "foreElbow": [0, 2], "foreWrist": [2, 6],
              "handWrist": [0, 2], "fingers": [2, 4]},
    "constants": {"sleeveGuard": 10, "shoulderRadius": 14, "protectedEdge": 0.8, "tiptoePinch": 0.3,
                  "tiptoeHeightUnit": 10, "toeBodyDegrees": 4, "toeShoeDegrees": 20, "toeHeightUnit": 10,
                  "shirt": {"angleUnit": 90, "k": 0.5, "radius": 30, "sideStart": 5, "sideFade": 10,
                            "sideWidth": 30, "sidePower": 1.5, "lift": 6, "inwardGain": 0.3, "downGain": 0.5}},
    "actions": {"test": {"operations": []}}
  })";
}

inline JSONValue limbDocument() { return parseJSON(limbRules()); }

struct LimbRulesHandle {
  KWLimbMeshRules* rules = nullptr;
  explicit LimbRulesHandle(const std::string& text) : rules(kw_limb_mesh_rules_create(text.c_str())) {}
  ~LimbRulesHandle() { kw_limb_mesh_rules_destroy(rules); }
  LimbRulesHandle(const LimbRulesHandle&) = delete;
  LimbRulesHandle& operator=(const LimbRulesHandle&) = delete;
};

// Rules whose action "test" runs `operations` (a JSON array text), after
// `edit` has changed the document.
inline std::string rulesWith(const std::string& operations, const std::function<void(JSONValue&)>& edit = {}) {
  JSONValue doc = limbDocument();
  at(doc, {"actions", "test", "operations"}) = parseJSON(operations);
  if (edit) edit(doc);
  return writeJSON(doc);
}

inline std::vector<float> pixels(std::vector<float> v) {
  for (std::size_t i = 1; i < v.size(); i += 2) v[i] = -v[i];
  return v;
}

struct Body {
  std::vector<Drawable> drawables{
      {"LegL", pixels(grid(-30, -10, 2, 100, 200, 6))},  {"LegR", pixels(grid(10, 30, 2, 100, 200, 6))},
      {"Shirt", pixels(grid(-40, 40, 3, 40, 100, 3))},   {"Head", pixels(grid(-30, 30, 2, -20, 40, 2))},
      {"UpperL", pixels(grid(-50, -40, 2, 40, 80, 3))},  {"ForeL", pixels(grid(-50, -40, 2, 80, 120, 3))},
      {"HandL", pixels(grid(-50, -40, 2, 120, 140, 2))}, {"BandL", pixels(grid(-50, -40, 2, 115, 125, 2))},
      {"SleeveL", pixels(grid(-52, -38, 2, 40, 50, 2))}, {"UpperR", pixels(grid(40, 50, 2, 40, 80, 3))},
      {"ForeR", pixels(grid(40, 50, 2, 80, 120, 3))},    {"HandR", pixels(grid(40, 50, 2, 120, 140, 2))},
      {"BandR", pixels(grid(40, 50, 2, 115, 125, 2))},   {"SleeveR", pixels(grid(38, 52, 2, 40, 50, 2))},
  };
  std::vector<Drawable> original = drawables;
  std::vector<KWFaceMesh> meshes = records(drawables);

  int apply(const LimbRulesHandle& rules, const std::map<std::string, double>& channels, const char* action = "test") {
    std::vector<KWLimbChannel> list;
    for (const auto& [name, value] : channels) list.push_back({name.c_str(), value});
    return kw_limb_mesh_apply(rules.rules, meshes.data(), meshes.size(), action, list.data(), list.size());
  }
  std::size_t index(const std::string& id) const {
    for (std::size_t i = 0; i < drawables.size(); ++i) {
      if (drawables[i].id == id) return i;
    }
    throw std::out_of_range(id);
  }
  // Vertex `i` of `id` in pixels (y down), now and at the start.
  struct Px {
    double x, y;
  };
  Px now(const std::string& id, std::size_t i) const {
    const std::vector<float>& v = drawables[index(id)].vertices;
    return {v[2 * i], -v[2 * i + 1]};
  }
  Px before(const std::string& id, std::size_t i) const {
    const std::vector<float>& v = original[index(id)].vertices;
    return {v[2 * i], -v[2 * i + 1]};
  }
  bool untouched() const {
    for (std::size_t i = 0; i < drawables.size(); ++i) {
      if (drawables[i].vertices != original[i].vertices || meshes[i].changed != 0) return false;
    }
    return true;
  }
  bool moved(const std::string& id) const { return drawables[index(id)].vertices != original[index(id)].vertices; }
};

}  // namespace kw::mesh::test
