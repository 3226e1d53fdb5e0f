#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "character/mesh/KWMesh.h"
#include "support/json/JSON.h"
#include "support/json/JSONValue.h"

namespace kw::mesh::test {

// The member at `path`, created (as null) when missing; containers on the
// way become objects.
inline JSONValue& at(JSONValue& doc, std::initializer_list<std::string_view> path) {
  JSONValue* v = &doc;
  for (std::string_view key : path) {
    if (!v->isObject()) *v = JSONValue(JSONValue::Object{});
    v = &(*v->mutableObject())[std::string(key)];
  }
  return *v;
}

inline void erase(JSONValue& doc, std::initializer_list<std::string_view> path) {
  JSONValue* v = &doc;
  std::string last;
  std::size_t i = 0;
  for (std::string_view key : path) {
    if (++i == path.size()) {
      last = key;
      break;
    }
    v = &(*v->mutableObject())[std::string(key)];
  }
  v->mutableObject()->erase(last);
}

// A drawable owned by the test; records() hands out KWFaceMesh views of it.
struct Drawable {
  Drawable(std::string name, std::vector<float> v, std::vector<float> u = {}, std::vector<float> base = {},
           float alpha = 1)
      : id(std::move(name)), vertices(std::move(v)), uvs(std::move(u)), baseUvs(std::move(base)), opacity(alpha) {}

  std::string id;
  std::vector<float> vertices;
  std::vector<float> uvs;
  std::vector<float> baseUvs;
  float opacity = 1;
};

inline std::vector<KWFaceMesh> records(std::vector<Drawable>& drawables) {
  std::vector<KWFaceMesh> out;
  for (Drawable& d : drawables) {
    KWFaceMesh m{};
    m.id = d.id.c_str();
    m.vertices = d.vertices.data();
    m.count = d.vertices.size();
    m.uvs = d.uvs.empty() ? nullptr : d.uvs.data();
    m.baseUvs = d.baseUvs.empty() ? nullptr : d.baseUvs.data();
    m.opacity = d.opacity;
    out.push_back(m);
  }
  return out;
}

// A grid of columns × rows vertices, row by row, from (x0, y0) to (x1, y1).
inline std::vector<float> grid(float x0, float x1, int columns, float y0, float y1, int rows) {
  std::vector<float> v;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      v.push_back(columns == 1 ? x0 : x0 + (x1 - x0) * static_cast<float>(c) / static_cast<float>(columns - 1));
      v.push_back(rows == 1 ? y0 : y0 + (y1 - y0) * static_cast<float>(r) / static_cast<float>(rows - 1));
    }
  }
  return v;
}

}  // namespace kw::mesh::test
