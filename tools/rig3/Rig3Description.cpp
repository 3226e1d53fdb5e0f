#include "tools/rig3/Rig3Description.h"

#include <stdexcept>

#include "support/base/Numeric.h"

namespace kw::rig3 {

namespace {

std::int32_t integer(const JSONValue& v, std::string_view key, std::int32_t fallback) {
  const JSONValue* field = v.find(key);
  if (field == nullptr) return fallback;
  const std::optional<double> number = field->number();
  if (!number) throw std::invalid_argument(std::string(key) + " must be a number");
  const std::optional<std::int64_t> exact = kw::exactInt64(*number);
  if (!exact || *exact < INT32_MIN || *exact > INT32_MAX)
    throw std::invalid_argument(std::string(key) + " must be an integer");
  return static_cast<std::int32_t>(*exact);
}

float real(const JSONValue& v, std::string_view key, float fallback) {
  return static_cast<float>(v.number(key, fallback));
}

std::vector<float> reals(const JSONValue& v, std::string_view key) {
  std::vector<float> out;
  for (const JSONValue& item : v.list(key)) {
    const std::optional<double> number = item.number();
    if (!number) throw std::invalid_argument(std::string(key) + " must hold numbers");
    out.push_back(static_cast<float>(*number));
  }
  return out;
}

std::vector<std::int32_t> integers(const JSONValue& v, std::string_view key) {
  std::vector<std::int32_t> out;
  for (const JSONValue& item : v.list(key)) {
    const std::optional<std::int64_t> exact = item.number() ? kw::exactInt64(*item.number()) : std::nullopt;
    if (!exact || *exact < INT32_MIN || *exact > INT32_MAX)
      throw std::invalid_argument(std::string(key) + " must hold integers");
    out.push_back(static_cast<std::int32_t>(*exact));
  }
  return out;
}

void readColors(const JSONValue& v, Colors& c) {
  const std::vector<float> multiply = reals(v, "multiply");
  const std::vector<float> screen = reals(v, "screen");
  for (std::size_t i = 0; i < 3 && i < multiply.size(); ++i) c.multiply[i] = multiply[i];
  for (std::size_t i = 0; i < 3 && i < screen.size(); ++i) c.screen[i] = screen[i];
}

std::vector<Axis> axes(const JSONValue& v) {
  std::vector<Axis> out;
  for (const JSONValue& a : v.list("axes")) out.push_back({integer(a, "parameter", 0), reals(a, "keys")});
  return out;
}

PartKeyform partKeyform(const JSONValue& k) { return {real(k, "drawOrder", 500.0f)}; }

WarpKeyform warpKeyform(const JSONValue& k) {
  WarpKeyform out;
  out.opacity = real(k, "opacity", 1.0f);
  out.points = reals(k, "points");
  readColors(k, out.colors);
  return out;
}

RotationKeyform rotationKeyform(const JSONValue& k) {
  RotationKeyform out;
  out.opacity = real(k, "opacity", 1.0f);
  out.angle = real(k, "angle", 0.0f);
  out.originX = real(k, "originX", 0.0f);
  out.originY = real(k, "originY", 0.0f);
  out.scale = real(k, "scale", 1.0f);
  out.reflectX = k.flag("reflectX", false);
  out.reflectY = k.flag("reflectY", false);
  readColors(k, out.colors);
  return out;
}

ArtMeshKeyform artMeshKeyform(const JSONValue& k) {
  ArtMeshKeyform out;
  out.opacity = real(k, "opacity", 1.0f);
  out.drawOrder = real(k, "drawOrder", 500.0f);
  out.positions = reals(k, "positions");
  readColors(k, out.colors);
  return out;
}

GlueKeyform glueKeyform(const JSONValue& k) { return {real(k, "intensity", 1.0f)}; }

// The object's "id": a description names every object it lists.
std::string requiredId(const JSONValue& v) {
  const JSONValue* id = v.find("id");
  if (id == nullptr) throw std::invalid_argument("missing \"id\"");
  if (id->string() == nullptr || id->string()->empty())
    throw std::invalid_argument("\"id\" must be a text that is not empty");
  return *id->string();
}

void require(const JSONValue& v, std::string_view key) {
  if (v.find(key) == nullptr) throw std::invalid_argument("missing \"" + std::string(key) + "\"");
}

// Reads each object of the list `key`; a problem names where it is
// ("artMeshes[2]: ...").
template <typename Read>
void eachItem(const JSONValue& d, std::string_view key, Read read) {
  std::size_t index = 0;
  for (const JSONValue& item : d.list(key)) {
    try {
      if (!item.isObject()) throw std::invalid_argument("must be an object");
      read(item);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(std::string(key) + "[" + std::to_string(index) + "]: " + e.what());
    }
    index += 1;
  }
}

constexpr std::string_view kLists[] = {"parameters", "parts",  "deformers",  "artMeshes",
                                       "glues",      "groups", "blendShapes"};

// The top level: only the members a description has, each of its kind.
// A misspelt list would otherwise leave a model silently without it.
void checkMembers(const JSONValue& d) {
  for (const auto& [key, value] : d.dictionary()) {
    if (key == "canvas") {
      if (!value.isObject()) throw std::invalid_argument("\"canvas\" must be an object");
      continue;
    }
    bool known = false;
    for (const std::string_view list : kLists) known = known || key == list;
    if (!known) throw std::invalid_argument("unknown member \"" + key + "\"");
    if (value.array() == nullptr) throw std::invalid_argument("\"" + key + "\" must be an array");
  }
}

BlendTarget family(const std::string& name) {
  if (name == "part") return BlendTarget::Part;
  if (name == "warp") return BlendTarget::Warp;
  if (name == "rotation") return BlendTarget::Rotation;
  if (name == "artMesh") return BlendTarget::ArtMesh;
  if (name == "glue") return BlendTarget::Glue;
  throw std::invalid_argument("unknown blend shape family: " + name);
}

}  // namespace

Model modelFromDescription(const JSONValue& d) {
  if (!d.isObject()) throw std::invalid_argument("the description must be an object");
  checkMembers(d);
  Model m;
  if (const JSONValue* c = d.find("canvas")) {
    m.canvas.pixelsPerUnit = real(*c, "pixelsPerUnit", m.canvas.pixelsPerUnit);
    m.canvas.originX = real(*c, "originX", m.canvas.originX);
    m.canvas.originY = real(*c, "originY", m.canvas.originY);
    m.canvas.width = real(*c, "width", m.canvas.width);
    m.canvas.height = real(*c, "height", m.canvas.height);
    m.canvas.verticalAxisUp = c->flag("verticalAxisUp", true);
  }
  eachItem(d, "parameters", [&m](const JSONValue& p) {
    Parameter out;
    out.id = requiredId(p);
    out.minimum = real(p, "minimum", out.minimum);
    out.maximum = real(p, "maximum", out.maximum);
    out.defaultValue = real(p, "default", out.defaultValue);
    out.repeat = p.flag("repeat", false);
    out.decimals = integer(p, "decimals", out.decimals);
    out.blendShape = p.flag("blendShape", false);
    m.parameters.push_back(out);
  });
  eachItem(d, "parts", [&m](const JSONValue& p) {
    Part out;
    out.id = requiredId(p);
    out.parent = integer(p, "parent", -1);
    out.visible = p.flag("visible", true);
    out.enabled = p.flag("enabled", true);
    out.axes = axes(p);
    for (const JSONValue& k : p.list("keyforms")) out.keyforms.push_back(partKeyform(k));
    m.parts.push_back(out);
  });
  eachItem(d, "deformers", [&m](const JSONValue& p) {
    Deformer out;
    out.id = requiredId(p);
    out.type = p.text("type", "warp") == "rotation" ? DeformerType::Rotation : DeformerType::Warp;
    out.parentPart = integer(p, "parentPart", -1);
    out.parentDeformer = integer(p, "parentDeformer", -1);
    out.visible = p.flag("visible", true);
    out.enabled = p.flag("enabled", true);
    out.axes = axes(p);
    out.rows = integer(p, "rows", 1);
    out.columns = integer(p, "columns", 1);
    out.quad = p.flag("quad", false);
    out.baseAngle = real(p, "baseAngle", 0.0f);
    for (const JSONValue& k : p.list("keyforms")) {
      if (out.type == DeformerType::Warp)
        out.warpKeyforms.push_back(warpKeyform(k));
      else
        out.rotationKeyforms.push_back(rotationKeyform(k));
    }
    m.deformers.push_back(out);
  });
  eachItem(d, "artMeshes", [&m](const JSONValue& p) {
    ArtMesh out;
    out.id = requiredId(p);
    out.parentPart = integer(p, "parentPart", -1);
    out.parentDeformer = integer(p, "parentDeformer", -1);
    out.texture = integer(p, "texture", 0);
    out.constantFlags = static_cast<std::uint8_t>(integer(p, "constantFlags", 0) & 0xFF);
    out.visible = p.flag("visible", true);
    out.enabled = p.flag("enabled", true);
    require(p, "uvs");
    require(p, "indices");
    out.uvs = reals(p, "uvs");
    for (std::int32_t i : integers(p, "indices")) {
      if (i < 0 || i > 0xFFFF) throw std::invalid_argument("triangle indices are 16-bit");
      out.indices.push_back(static_cast<std::uint16_t>(i));
    }
    out.masks = integers(p, "masks");
    out.axes = axes(p);
    for (const JSONValue& k : p.list("keyforms")) out.keyforms.push_back(artMeshKeyform(k));
    m.artMeshes.push_back(out);
  });
  eachItem(d, "glues", [&m](const JSONValue& p) {
    Glue out;
    out.id = requiredId(p);
    out.firstMesh = integer(p, "firstMesh", 0);
    out.secondMesh = integer(p, "secondMesh", 0);
    for (const JSONValue& pair : p.list("pairs")) {
      const JSONValue::Array* items = pair.array();
      if (items == nullptr || items->size() != 4) throw std::invalid_argument("a glue pair is [v1, v2, w1, w2]");
      const auto vertex = [](const JSONValue& v) {
        const std::optional<std::int64_t> exact = v.number() ? kw::exactInt64(*v.number()) : std::nullopt;
        if (!exact || *exact < 0 || *exact > 0x7FFF) throw std::invalid_argument("glue vertices are 15-bit");
        return static_cast<std::uint16_t>(*exact);
      };
      out.pairs.push_back({vertex((*items)[0]), vertex((*items)[1]),
                           static_cast<float>((*items)[2].number().value_or(0.5)),
                           static_cast<float>((*items)[3].number().value_or(0.5))});
    }
    out.axes = axes(p);
    for (const JSONValue& k : p.list("keyforms")) out.keyforms.push_back(glueKeyform(k));
    m.glues.push_back(out);
  });
  eachItem(d, "groups", [&m](const JSONValue& g) {
    DrawOrderGroup out;
    out.minimum = integer(g, "minimum", 0);
    out.maximum = integer(g, "maximum", 1000);
    for (const JSONValue& o : g.list("objects")) {
      const bool part = o.text("type", "artMesh") == "part";
      out.objects.push_back({part ? DrawOrderObject::Type::Part : DrawOrderObject::Type::ArtMesh,
                             integer(o, "index", 0), integer(o, "subGroup", -1)});
    }
    m.groups.push_back(out);
  });
  eachItem(d, "blendShapes", [&m](const JSONValue& b) {
    BlendShape out;
    out.family = family(b.text("family", "artMesh"));
    out.target = integer(b, "target", 0);
    out.parameter = integer(b, "parameter", 0);
    out.keys = reals(b, "keys");
    out.baseKey = integer(b, "baseKey", 0);
    for (const JSONValue& k : b.list("keyforms")) {
      switch (out.family) {
        case BlendTarget::Part:
          out.partKeyforms.push_back(partKeyform(k));
          break;
        case BlendTarget::Warp:
          out.warpKeyforms.push_back(warpKeyform(k));
          break;
        case BlendTarget::Rotation:
          out.rotationKeyforms.push_back(rotationKeyform(k));
          break;
        case BlendTarget::ArtMesh:
          out.artMeshKeyforms.push_back(artMeshKeyform(k));
          break;
        case BlendTarget::Glue:
          out.glueKeyforms.push_back(glueKeyform(k));
          break;
      }
    }
    for (const JSONValue& c : b.list("constraints")) {
      out.constraints.push_back({integer(c, "parameter", -1), reals(c, "keys"), reals(c, "weights")});
    }
    m.blendShapes.push_back(out);
  });
  // Without an art mesh there is nothing to draw.
  if (m.artMeshes.empty()) throw std::invalid_argument("missing \"artMeshes\": a model needs at least one art mesh");
  return m;
}

}  // namespace kw::rig3
