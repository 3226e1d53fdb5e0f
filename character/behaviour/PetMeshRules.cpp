#include "character/behaviour/PetMeshRules.h"

#include "support/json/JSON.h"

namespace kw {

PetReshapeBrow PetReshapeBrow::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetReshapeBrow brow;
  brow.mesh = r.string("mesh");
  brow.side = r.number("side");
  return brow;
}

PetReshapeEye PetReshapeEye::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetReshapeEye eye;
  eye.side = r.number("side");
  eye.meshes = r.strings("meshes");
  eye.iris = r.strings("iris");
  return eye;
}

PetReshapeAngryBrow PetReshapeAngryBrow::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetReshapeAngryBrow b;
  b.a0 = r.number("a0");
  b.b0 = r.number("b0");
  b.a2 = r.number("a2");
  b.b2 = r.number("b2");
  b.arch = r.number("arch");
  b.gOut = r.number("gOut");
  b.gIn = r.number("gIn");
  return b;
}

PetReshapeFlatLid PetReshapeFlatLid::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetReshapeFlatLid lid;
  lid.line = r.number("line");
  lid.compression = r.number("compression");
  return lid;
}

namespace {
std::map<std::string, double> decodeReshapeMood(const kw::JSONValue& value, const std::string& path) {
  return petDecodeNumberMap(value, path);
}
}  // namespace

PetReshapeRules PetReshapeRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetReshapeRules rules;
  rules.brows = petDecodeArray<Brow>(r.required("brows"), r.pathOf("brows"), &Brow::decode);
  rules.eyes = petDecodeArray<Eye>(r.required("eyes"), r.pathOf("eyes"), &Eye::decode);
  rules.mouthMeshes = r.strings("mouthMeshes");
  rules.highlights = r.strings("highlights");
  rules.angryBrow = r.field("angryBrow", &AngryBrow::decode);
  rules.flatLid = r.field("flatLid", &FlatLid::decode);
  rules.droop = r.number("droop");
  rules.slant = r.number("slant");
  rules.smallIris = r.number("smallIris");
  rules.big = r.number("big");
  rules.smileEyes = r.number("smileEyes");
  rules.catMouth = r.number("catMouth");
  rules.moods = petDecodeMap<std::map<std::string, double>>(r.required("moods"), r.pathOf("moods"), decodeReshapeMood);
  return rules;
}

PetMeshStickerItem PetMeshStickerItem::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetMeshStickerItem item;
  item.rect = r.numbers("rect");
  item.a = r.number("a");
  item.b = r.number("b");
  item.size = r.number("size");
  item.rotation = r.number("rotation");
  return item;
}

PetMeshStickerRules PetMeshStickerRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetMeshStickerRules rules;
  rules.mesh = r.string("mesh");
  rules.atlasSize = r.number("atlasSize");
  rules.items = petDecodeMap<Item>(r.required("items"), r.pathOf("items"), &Item::decode);
  return rules;
}

namespace {

void writeStrings(kw::JSONStreamWriter& w, const std::vector<std::string>& items) {
  w.beginArray();
  for (const auto& item : items) w.string(item);
  w.endArray();
}

void writeNumbers(kw::JSONStreamWriter& w, const std::vector<double>& items) {
  w.beginArray();
  for (double item : items) w.number(item);
  w.endArray();
}

}  // namespace

std::string PetMeshRules::json() const {
  kw::JSONStreamWriter w;
  w.beginObject();
  w.key("reshapes").beginObject();
  w.key("brows").beginArray();
  for (const auto& brow : reshapes.brows) {
    w.beginObject().key("mesh").string(brow.mesh).key("side").number(brow.side).endObject();
  }
  w.endArray();
  w.key("eyes").beginArray();
  for (const auto& eye : reshapes.eyes) {
    w.beginObject().key("side").number(eye.side);
    w.key("meshes");
    writeStrings(w, eye.meshes);
    w.key("iris");
    writeStrings(w, eye.iris);
    w.endObject();
  }
  w.endArray();
  w.key("mouthMeshes");
  writeStrings(w, reshapes.mouthMeshes);
  w.key("highlights");
  writeStrings(w, reshapes.highlights);
  const auto& ab = reshapes.angryBrow;
  w.key("angryBrow").beginObject();
  w.key("a0").number(ab.a0).key("b0").number(ab.b0).key("a2").number(ab.a2).key("b2").number(ab.b2);
  w.key("arch").number(ab.arch).key("gOut").number(ab.gOut).key("gIn").number(ab.gIn);
  w.endObject();
  w.key("flatLid").beginObject();
  w.key("line").number(reshapes.flatLid.line).key("compression").number(reshapes.flatLid.compression);
  w.endObject();
  w.key("droop").number(reshapes.droop);
  w.key("slant").number(reshapes.slant);
  w.key("smallIris").number(reshapes.smallIris);
  w.key("big").number(reshapes.big);
  w.key("smileEyes").number(reshapes.smileEyes);
  w.key("catMouth").number(reshapes.catMouth);
  w.key("moods").beginObject();
  for (const auto& [mood, values] : reshapes.moods) {
    w.key(mood).beginObject();
    for (const auto& [key, number] : values) w.key(key).number(number);
    w.endObject();
  }
  w.endObject();
  w.endObject();

  w.key("meshStickers").beginObject();
  w.key("mesh").string(meshStickers.mesh);
  w.key("atlasSize").number(meshStickers.atlasSize);
  w.key("items").beginObject();
  for (const auto& [name, item] : meshStickers.items) {
    w.key(name).beginObject();
    w.key("rect");
    writeNumbers(w, item.rect);
    w.key("a").number(item.a).key("b").number(item.b).key("size").number(item.size);
    w.key("rotation").number(item.rotation);
    w.endObject();
  }
  w.endObject();
  w.endObject();
  w.endObject();
  return std::move(w).str();
}

const std::array<std::string_view, 15>& petReshapeKeys() {
  static constexpr std::array<std::string_view, 15> keys{"angryBrow",    "flatLid",     "droop",        "slant",
                                                         "smallIris",    "big",         "smileEyes",    "catMouth",
                                                         "noHighlight",  "browLeftOut", "browLeftIn",   "browLeftFlat",
                                                         "browRightOut", "browRightIn", "browRightFlat"};
  return keys;
}

const std::array<std::string_view, 5>& petMeshStickerNames() {
  static constexpr std::array<std::string_view, 5> names{"sweat", "q", "bang", "zzz", "dots"};
  return names;
}

std::map<std::string, double> petZeroReshapes() {
  std::map<std::string, double> result;
  for (auto key : petReshapeKeys()) result.emplace(std::string(key), 0.0);
  return result;
}

std::map<std::string, double> petZeroMeshStickers() {
  std::map<std::string, double> result;
  for (auto name : petMeshStickerNames()) result.emplace(std::string(name), 0.0);
  return result;
}

}  // namespace kw
