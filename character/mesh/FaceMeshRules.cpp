#include "character/mesh/FaceMeshRules.h"

#include <exception>
#include <memory>

#include "character/mesh/MeshRulesReader.h"

using kw::JSONValue;
using kw::mesh::MeshRulesReader;

namespace {

KWFaceMeshRules parse(const char* text) {
  const MeshRulesReader read({"Invalid mesh name", "Invalid mesh number", "Invalid mesh names"});
  const JSONValue document = MeshRulesReader::document(text);
  const JSONValue& reshapes = MeshRulesReader::member(document, "reshapes");
  KWFaceMeshRules rules;

  for (const JSONValue& brow : MeshRulesReader::array(MeshRulesReader::member(reshapes, "brows"))) {
    KWFaceMeshRules::Brow out;
    out.mesh = read.name(MeshRulesReader::member(brow, "mesh"));
    out.side = read.number(MeshRulesReader::member(brow, "side"));
    rules.brows.push_back(std::move(out));
  }
  if (rules.brows.size() != 2) MeshRulesReader::refuse("Two brows expected");

  // The one optional key: no eyes is a face without eye reshapes.
  if (const JSONValue& eyes = MeshRulesReader::member(reshapes, "eyes"); !eyes.isNull()) {
    for (const JSONValue& eye : MeshRulesReader::array(eyes)) {
      KWFaceMeshRules::Eye out;
      out.side = read.number(MeshRulesReader::member(eye, "side"));
      out.meshes = read.names(MeshRulesReader::member(eye, "meshes"));
      out.iris = read.names(MeshRulesReader::member(eye, "iris"));
      rules.eyes.push_back(std::move(out));
    }
  }
  rules.mouthMeshes = read.names(MeshRulesReader::member(reshapes, "mouthMeshes"));
  rules.highlights = read.names(MeshRulesReader::member(reshapes, "highlights"));

  const JSONValue& angry = MeshRulesReader::member(reshapes, "angryBrow");
  for (auto [key, field] : {std::pair{"a0", &rules.a0},
                            {"b0", &rules.b0},
                            {"a2", &rules.a2},
                            {"b2", &rules.b2},
                            {"arch", &rules.arch},
                            {"gOut", &rules.gOut},
                            {"gIn", &rules.gIn}}) {
    *field = read.number(MeshRulesReader::member(angry, key));
  }
  const JSONValue& flatLid = MeshRulesReader::member(reshapes, "flatLid");
  rules.line = read.number(MeshRulesReader::member(flatLid, "line"));
  rules.compression = read.number(MeshRulesReader::member(flatLid, "compression"));
  for (auto [key, field] : {std::pair{"droop", &rules.droop},
                            {"slant", &rules.slant},
                            {"smallIris", &rules.smallIris},
                            {"big", &rules.big},
                            {"smileEyes", &rules.smileEyes},
                            {"catMouth", &rules.catMouth}}) {
    *field = read.number(MeshRulesReader::member(reshapes, key));
  }

  const JSONValue& stickers = MeshRulesReader::member(document, "meshStickers");
  rules.stickerMesh = read.name(MeshRulesReader::member(stickers, "mesh"));
  rules.atlasSize = read.number(MeshRulesReader::member(stickers, "atlasSize"));
  if (!(rules.atlasSize > 0)) MeshRulesReader::refuse("Invalid atlas size");
  const JSONValue& items = MeshRulesReader::member(stickers, "items");
  static constexpr const char* kNames[5] = {"sweat", "q", "bang", "zzz", "dots"};
  for (std::size_t i = 0; i < 5; ++i) {
    const JSONValue& item = MeshRulesReader::member(items, kNames[i]);
    const JSONValue& rect = item.isNull() ? item : MeshRulesReader::member(item, "rect");
    const std::size_t elements = rect.isNull() ? 0 : MeshRulesReader::array(rect).size();
    if (elements != 4) MeshRulesReader::refuse("A sticker rect has four numbers");
    const JSONValue::Array& r = MeshRulesReader::array(rect);
    KWFaceMeshRules::Sticker& s = rules.stickers[i];
    s.x = read.number(r[0]);
    s.y = read.number(r[1]);
    s.width = read.number(r[2]);
    s.height = read.number(r[3]);
    s.a = read.number(MeshRulesReader::member(item, "a"));
    s.b = read.number(MeshRulesReader::member(item, "b"));
    s.size = read.number(MeshRulesReader::member(item, "size"));
    s.rotation = read.number(MeshRulesReader::member(item, "rotation"));
  }
  return rules;
}

}  // namespace

extern "C" KWFaceMeshRules* kw_face_mesh_rules_create(const char* text) {
  try {
    return std::make_unique<KWFaceMeshRules>(parse(text)).release();
  } catch (const std::exception&) {
    return nullptr;
  }
}
