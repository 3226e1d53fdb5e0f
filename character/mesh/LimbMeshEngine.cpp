#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "character/mesh/LimbFrame.h"

// The limb pass: frame set-up, the checks that come before any write, and
// the operations on the legs and the whole body. The arm, shoulder and
// collar operations are in LimbArmOperations.cpp.
namespace kw::mesh {

double ratio(double a, double b) { return b == 0 ? 0 : a / b; }

// NaN compares false, so each step keeps the bound and NaN ends as 1.
double clamp01(double v) {
  const double upper = v < 1 ? v : 1;
  return 0 > upper ? 0 : upper;
}

double smoothstep(double v) {
  const double c = clamp01(v);
  return c * c * (3 - 2 * c);
}

Point rotate(Point p, Point c, double angle) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  return {c.x + (p.x - c.x) * cs - (p.y - c.y) * sn, c.y + (p.y - c.y) * cs + (p.x - c.x) * sn};
}

double radians(double degrees) { return degrees * 3.14159265358979323846 / 180; }

namespace {

const char* const kNotChannels[] = {"op", "side", "scope", "mode"};

bool isChannelKey(const std::string& key) {
  for (const char* k : kNotChannels) {
    if (key == k) return false;
  }
  return true;
}

}  // namespace

LimbFrame::LimbFrame(const KWLimbMeshRules& r, KWFaceMesh* meshes, std::size_t count, const KWLimbChannel* list,
                     std::size_t channelCount)
    : rules(r) {
  for (std::size_t i = 0; list != nullptr && i < channelCount; ++i) {
    if (list[i].name != nullptr) channels[list[i].name] = list[i].value;
  }
  for (const auto& [name, vertices] : r.meshes) {
    for (std::size_t i = 0; i < count; ++i) {
      if (meshes[i].id != nullptr && std::strcmp(meshes[i].id, name.c_str()) == 0) {
        table_[name] = &meshes[i];
        break;
      }
    }
    order_.push_back(name);
  }
}

std::vector<Point> LimbFrame::points(const std::string& mesh) const {
  const KWFaceMesh* m = table_.at(mesh);
  std::vector<Point> out(m->count / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = {rules.originX + rules.pixelsPerUnit * m->vertices[2 * i],
              rules.originY - rules.pixelsPerUnit * m->vertices[2 * i + 1]};
  }
  return out;
}

void LimbFrame::set(const std::string& mesh, std::size_t i, Point p) {
  KWFaceMesh* m = table_.at(mesh);
  m->vertices[2 * i] = static_cast<float>((p.x - rules.originX) / rules.pixelsPerUnit);
  m->vertices[2 * i + 1] = static_cast<float>(-(p.y - rules.originY) / rules.pixelsPerUnit);
}

void LimbFrame::setAll(const std::string& mesh, const std::vector<Point>& points) {
  for (std::size_t i = 0; i < points.size(); ++i) set(mesh, i, points[i]);
}

Point LimbFrame::snapshotPoint(const std::string& mesh, std::size_t i) const {
  const std::vector<float>& v = snapshot_.at(mesh);
  return {rules.originX + rules.pixelsPerUnit * v[2 * i], rules.originY - rules.pixelsPerUnit * v[2 * i + 1]};
}

bool LimbFrame::inRing(const char* name, std::size_t i) const {
  for (std::int32_t index : ring(name)) {
    if (index >= 0 && static_cast<std::size_t>(index) == i) return true;
  }
  return false;
}

Point LimbFrame::mean(const std::vector<Point>& points, const char* name) const {
  const std::vector<std::int32_t>& indices = ring(name);
  Point sum;
  for (std::int32_t i : indices) {
    sum.x += points[static_cast<std::size_t>(i)].x;
    sum.y += points[static_cast<std::size_t>(i)].y;
  }
  if (indices.empty()) return {};
  return {sum.x / static_cast<double>(indices.size()), sum.y / static_cast<double>(indices.size())};
}

// ---- Checks before any write -------------------------------------------

bool LimbFrame::ringWithin(const char* name, const std::string& mesh) const {
  const auto ring = rules.rings.find(name);
  if (ring == rules.rings.end() || !hasMesh(mesh)) return false;
  const std::size_t vertices = table_.at(mesh)->count / 2;
  return std::all_of(ring->second.begin(), ring->second.end(),
                     [&](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < vertices; });
}

bool LimbFrame::rangeWithin(const char* name, const std::string& mesh) const {
  const auto ring = rules.rings.find(name);
  if (ring == rules.rings.end() || ring->second.size() < 2 || !hasMesh(mesh)) return false;
  const std::int64_t first = ring->second[0], end = ring->second[1];
  const std::int64_t vertices = static_cast<std::int64_t>(table_.at(mesh)->count / 2);
  return first >= end || (first >= 0 && end <= vertices);
}

bool LimbFrame::feetCanBeBuilt() const {
  for (const std::string& leg : rules.legs) {
    for (const char* ring : {"ankle", "shoe", "knee"}) {
      if (!ringWithin(ring, leg)) return false;
    }
  }
  return true;
}

bool LimbFrame::armCanRun(const std::string& side, bool withElbowAndWrist) const {
  const auto arm = rules.arms.find(side);
  if (arm == rules.arms.end()) return false;
  for (const char* part : {"upper", "fore", "hand", "band", "sleeve"}) {
    const std::string* mesh = arm->second.textParameter(part);
    if (mesh == nullptr || !hasMesh(*mesh)) return false;
  }
  const LimbOperation& a = arm->second;
  if (!rangeWithin("shoulder", a.text.at("upper"))) return false;
  if (!withElbowAndWrist) return true;
  return rangeWithin("upperElbow", a.text.at("upper")) && rangeWithin("foreElbow", a.text.at("fore")) &&
         rangeWithin("foreWrist", a.text.at("fore")) && rangeWithin("handWrist", a.text.at("hand")) &&
         rangeWithin("fingers", a.text.at("hand"));
}

bool LimbFrame::operationCanRun(const LimbOperation& op) const {
  const std::string* name = op.textParameter("op");
  if (name == nullptr) return true;  // ignored when run
  const std::string& o = *name;
  const auto texts = [&](std::initializer_list<const char*> keys) {
    return std::all_of(keys.begin(), keys.end(), [&](const char* k) { return op.text.count(k) != 0; });
  };
  const auto constants = [&](std::initializer_list<const char*> keys) {
    return std::all_of(keys.begin(), keys.end(), [&](const char* k) { return rules.constants.count(k) != 0; });
  };
  const bool shirt = hasMesh(rules.shirt) && rules.collar >= 0 &&
                     static_cast<std::size_t>(rules.collar) < table_.at(rules.shirt)->count / 2;
  const auto sole = [&] { return ringWithin("sole", rules.legs[0]) && ringWithin("sole", rules.legs[1]); };

  if (o == "move") {
    if (!texts({"x", "y"})) return false;
    const std::string* scope = op.textParameter("scope");
    if (scope == nullptr || *scope != "head") return true;
    return std::all_of(rules.head.begin(), rules.head.end(), [&](const std::string& m) { return hasMesh(m); });
  }
  if (o == "arm") {
    if (!texts({"side", "shoulder", "elbow", "wrist"}) || !armCanRun(op.text.at("side"), true)) return false;
    if (op.flag("guard") && !constants({"sleeveGuard"})) return false;
    if (op.flag("shirt")) {
      for (const char* k : {"angleUnit", "k", "radius", "sideStart", "sideFade", "sideWidth", "sidePower", "lift",
                            "inwardGain", "downGain"}) {
        if (rules.shirtConstants.count(k) == 0) return false;
      }
      return shirt;
    }
    return true;
  }
  if (o == "shoulder") {
    return texts({"side", "dy"}) && armCanRun(op.text.at("side"), false) && shirt && constants({"shoulderRadius"});
  }
  if (o == "collar") {
    if (!texts({"height", "mode"}) || !shirt || !constants({"shoulderRadius"})) return false;
    if (op.text.at("mode") != "sum" && !constants({"protectedEdge"})) return false;
    return armCanRun("L", true) && armCanRun("R", true);
  }

  // The rest work on the legs, whose feet are built from the rings.
  const bool known = o == "plant" || o == "sink" || o == "tiptoe" || o == "leg" || o == "shoe" || o == "swing" ||
                     o == "squash" || o == "toeStep" || o == "groundSoles";
  if (!known) return true;
  if (!feetCanBeBuilt()) return false;
  if (o == "plant" || o == "groundSoles") return sole();
  if (o == "sink") return texts({"drop"});
  if (o == "tiptoe") return texts({"height"}) && constants({"tiptoePinch", "tiptoeHeightUnit"});
  if (o == "leg") return texts({"side"}) && (!op.flag("lift") || texts({"height", "angle"}));
  if (o == "shoe") return texts({"side", "angle"}) && sole();
  if (o == "swing") return texts({"angle"}) && shirt;
  if (o == "squash") return texts({"sx", "sy"}) && shirt;
  return texts({"height", "selected"}) && sole() &&
         constants({"toeBodyDegrees", "toeShoeDegrees", "toeHeightUnit", "tiptoePinch"});
}

bool LimbFrame::channelsPresent(const std::vector<LimbOperation>& ops) const {
  for (const LimbOperation& op : ops) {
    for (const auto& [key, value] : op.text) {
      if (!isChannelKey(key)) continue;
      const auto found = channels.find(value);
      if (found == channels.end() || !std::isfinite(found->second)) return false;
    }
  }
  return true;
}

bool LimbFrame::canRun(const std::vector<LimbOperation>& ops) const {
  return std::all_of(ops.begin(), ops.end(), [&](const LimbOperation& op) { return operationCanRun(op); });
}

// ---- Running -------------------------------------------------------------

void LimbFrame::buildFeet() {
  for (std::size_t n = 0; n < 2; ++n) {
    Foot& f = feet[n];
    f.name = rules.legs[n];
    f.points = points(f.name);
    const Point ankle = mean(f.points, "ankle");
    f.ankleX = ankle.x;
    f.ankleY = ankle.y;
    f.topY = std::numeric_limits<double>::infinity();
    for (const Point& p : f.points) f.topY = std::min(f.topY, p.y);
    f.soleY = -std::numeric_limits<double>::infinity();
    double shoeX = 0;
    for (std::int32_t i : ring("shoe")) {
      f.soleY = std::max(f.soleY, f.points[static_cast<std::size_t>(i)].y);
      shoeX += f.points[static_cast<std::size_t>(i)].x;
    }
    f.shoeX = shoeX / static_cast<double>(ring("shoe").size());
    f.kneeY = mean(f.points, "knee").y;
  }
  ground = std::max(feet[0].soleY, feet[1].soleY);
  centreX = (feet[0].shoeX + feet[1].shoeX) / 2;
}

void LimbFrame::run(const std::vector<LimbOperation>& ops) {
  for (const std::string& name : order_) {
    const KWFaceMesh* m = table_.at(name);
    snapshot_[name].assign(m->vertices, m->vertices + m->count);
  }
  if (feetCanBeBuilt()) buildFeet();
  using Handler = void (LimbFrame::*)(const LimbOperation&);
  static const std::map<std::string, Handler> dispatch = {
      {"plant", &LimbFrame::plant},     {"move", &LimbFrame::move},
      {"sink", &LimbFrame::sink},       {"tiptoe", &LimbFrame::tiptoe},
      {"leg", &LimbFrame::leg},         {"shoe", &LimbFrame::shoe},
      {"swing", &LimbFrame::swing},     {"squash", &LimbFrame::squash},
      {"toeStep", &LimbFrame::toeStep}, {"groundSoles", &LimbFrame::groundSoles},
      {"arm", &LimbFrame::arm},         {"shoulder", &LimbFrame::shoulder},
      {"collar", &LimbFrame::collar}};
  for (const LimbOperation& op : ops) {
    const std::string* name = op.textParameter("op");
    if (name == nullptr) continue;
    const auto handler = dispatch.find(*name);
    if (handler != dispatch.end()) (this->*handler->second)(op);
  }
}

void LimbFrame::markChanged() {
  for (const std::string& name : order_) {
    KWFaceMesh* m = table_.at(name);
    if (std::memcmp(m->vertices, snapshot_.at(name).data(), m->count * sizeof(float)) != 0) m->changed = 1;
  }
}

const Foot* LimbFrame::footOf(const std::string& mesh) const {
  for (const Foot& f : feet) {
    if (f.name == mesh) return &f;
  }
  return nullptr;
}

void LimbFrame::restoreSoles(const Foot& foot) {
  KWFaceMesh* m = table_.at(foot.name);
  const std::vector<float>& saved = snapshot_.at(foot.name);
  for (std::int32_t i : ring("sole")) {
    m->vertices[2 * i] = saved[2 * static_cast<std::size_t>(i)];
    m->vertices[2 * i + 1] = saved[2 * static_cast<std::size_t>(i) + 1];
  }
}

void LimbFrame::plant(const LimbOperation&) {
  for (const Foot& f : feet) restoreSoles(f);
}

void LimbFrame::move(const LimbOperation& op) {
  const double dx = channel(op, "x"), dy = channel(op, "y");
  const std::string* scope = op.textParameter("scope");
  const std::vector<std::string>& meshes = scope != nullptr && *scope == "head" ? rules.head : order_;
  for (const std::string& mesh : meshes) {
    std::vector<Point> p = points(mesh);
    for (Point& q : p) q = {q.x + dx, q.y + dy};
    setAll(mesh, p);
  }
}

void LimbFrame::sink(const LimbOperation& op) {
  const double d = channel(op, "drop");
  if (d == 0) return;
  for (const std::string& mesh : order_) {
    std::vector<Point> p = points(mesh);
    const Foot* foot = footOf(mesh);
    if (foot == nullptr) {
      for (Point& q : p) q.y += d;
    } else {
      const std::vector<Point>& reference = op.flag("standing") ? foot->points : p;
      const double a = mean(reference, "ankle").y;
      double t = std::numeric_limits<double>::infinity();
      for (const Point& q : reference) t = std::min(t, q.y);
      for (Point& q : p) q.y += d * smoothstep(ratio(a - q.y, a - t));
    }
    setAll(mesh, p);
  }
}

void LimbFrame::tiptoe(const LimbOperation& op) {
  const double h = channel(op, "height");
  if (h == 0) return;
  const double narrowing = constant("tiptoePinch") * std::min(h / constant("tiptoeHeightUnit"), 1.0);
  for (const Foot& f : feet) {
    std::vector<Point> p = points(f.name);
    const double a = mean(p, "ankle").y;
    double s = -std::numeric_limits<double>::infinity();
    for (std::int32_t i : ring("shoe")) s = std::max(s, p[static_cast<std::size_t>(i)].y);
    const double cx = mean(p, "shoe").x;
    for (Point& q : p) {
      if (!(q.y > a)) continue;
      const double e = ratio(q.y - a, s - a);
      q = {cx + (q.x - cx) * (1 - e * narrowing), q.y + h * e};
    }
    setAll(f.name, p);
  }
  for (const std::string& mesh : order_) {
    std::vector<Point> p = points(mesh);
    for (Point& q : p) q.y -= h;
    setAll(mesh, p);
  }
}

void LimbFrame::leg(const LimbOperation& op) {
  const Foot& f = op.text.at("side") == "L" ? feet[0] : feet[1];
  const auto t = [&](double y) { return smoothstep(ratio(y - f.topY, f.ankleY - f.topY)); };
  if (op.flag("lift")) {
    const double lift = channel(op, "height"), angle = radians(channel(op, "angle"));
    std::vector<Point> p = points(f.name);
    for (Point& q : p) q = rotate({q.x, q.y - lift * t(q.y)}, {f.shoeX, f.topY}, angle);
    setAll(f.name, p);
  }
  if (op.text.count("dx") != 0) {
    const double dx = channel(op, "dx");
    std::vector<Point> p = points(f.name);
    for (Point& q : p) q.x += dx * t(q.y);
    setAll(f.name, p);
  }
}

void LimbFrame::shoe(const LimbOperation& op) {
  const double a = channel(op, "angle");
  if (a == 0) return;
  const bool left = op.text.at("side") == "L";
  const std::string& mesh = left ? rules.legs[0] : rules.legs[1];
  const double angle = radians(left ? a : -a);
  std::vector<Point> p = points(mesh);
  const Point k = mean(p, "ankle");
  const double n = mean(p, "knee").y;
  const Point c = mean(p, "shoe");
  const double s = c.x - rotate(c, k, angle).x;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double w = inRing("sole", i) ? 1 : smoothstep(ratio(p[i].y - n, k.y - n));
    const Point r = rotate(p[i], k, w * angle);
    p[i] = {r.x + w * s, r.y};
  }
  setAll(mesh, p);
}

void LimbFrame::swing(const LimbOperation& op) {
  const double angle = radians(channel(op, "angle"));
  const Point pivot{centreX, collarPoint().y};
  for (const std::string& mesh : order_) {
    std::vector<Point> p = points(mesh);
    for (Point& q : p) q = rotate(q, pivot, angle);
    setAll(mesh, p);
  }
}

void LimbFrame::squash(const LimbOperation& op) {
  const double sx = channel(op, "sx"), sy = channel(op, "sy");
  const double yc = collarPoint().y;
  for (const std::string& mesh : order_) {
    const bool rigid = std::find(rules.rigidHead.begin(), rules.rigidHead.end(), mesh) != rules.rigidHead.end();
    std::vector<Point> p = points(mesh);
    for (Point& q : p) {
      q = rigid ? Point{q.x, q.y + (1 - sy) * (ground - yc)}
                : Point{centreX + sx * (q.x - centreX), ground + sy * (q.y - ground)};
    }
    setAll(mesh, p);
  }
}

void LimbFrame::toeStep(const LimbOperation& op) {
  const double h = channel(op, "height"), sel = channel(op, "selected");
  const double unit = constant("toeHeightUnit");
  const Point pivot{(feet[0].ankleX + feet[1].ankleX) / 2, std::min(feet[0].topY, feet[1].topY)};
  const double body = radians(h * (sel == 0 ? constant("toeBodyDegrees") : -constant("toeBodyDegrees")) / unit);
  for (const std::string& mesh : order_) {
    std::vector<Point> p = points(mesh);
    const Foot* foot = footOf(mesh);
    const double n = foot == &feet[0] ? 0 : 1;
    for (Point& q : p) {
      Point r = rotate(q, pivot, body);
      r.y -= h / 2;
      if (foot == nullptr) {
        q = r;
        continue;
      }
      const Foot& f = *foot;
      const double w1 = smoothstep(ratio(q.y - f.topY, f.ankleY - f.topY));
      const double w2 = clamp01(ratio(q.y - f.ankleY, f.soleY - f.ankleY));
      const bool selected = sel == n;
      const double pinch = selected ? w2 * h * constant("tiptoePinch") / unit : 0;
      const double lift = selected ? h * w1 : 0;
      const double x = q.x + (r.x - q.x) * (1 - w1) - pinch * (q.x - f.shoeX);
      const double y = q.y + (r.y - q.y) * (1 - w1) - lift + (selected ? h * w2 : 0);
      q = {x, y};
    }
    setAll(mesh, p);
  }
  for (std::size_t n = 0; n < 2; ++n) {
    const Foot& f = feet[n];
    Point pivotToe = f.points[0];
    for (const Point& q : f.points) {
      if (q.y > pivotToe.y) pivotToe = q;
    }
    const double b = pivotToe.y;
    const bool selected = sel == static_cast<double>(n);
    const double c =
        selected ? radians(h * (n == 0 ? -constant("toeShoeDegrees") : constant("toeShoeDegrees")) / unit) : 0;
    double d = -std::numeric_limits<double>::infinity();
    for (const Point& q : f.points) d = std::max(d, rotate(q, pivotToe, c).y);
    std::vector<Point> p = points(f.name);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Point& start = f.points[i];
      const double w = inRing("sole", i) ? 1 : smoothstep(ratio(start.y - f.topY, f.ankleY - f.topY));
      Point target = rotate(start, pivotToe, c);
      target.y += b - d;
      p[i] = {p[i].x + w * (target.x - p[i].x), p[i].y + w * (target.y - p[i].y)};
    }
    setAll(f.name, p);
    if (!selected) restoreSoles(f);
  }
}

void LimbFrame::groundSoles(const LimbOperation&) {
  for (const Foot& f : feet) {
    std::vector<Point> p = points(f.name);
    double s = -std::numeric_limits<double>::infinity();
    for (std::int32_t i : ring("shoe")) s = std::max(s, p[static_cast<std::size_t>(i)].y);
    const double drop = f.soleY - s;
    if (drop == 0) continue;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const double w = inRing("sole", i) ? 1 : smoothstep(ratio(f.points[i].y - f.kneeY, f.ankleY - f.kneeY));
      p[i].y += drop * w;
    }
    setAll(f.name, p);
  }
}

}  // namespace kw::mesh

using kw::mesh::LimbFrame;

extern "C" int32_t kw_limb_mesh_apply(const KWLimbMeshRules* rules, KWFaceMesh* meshes, std::size_t meshCount,
                                      const char* action, const KWLimbChannel* channels, std::size_t channelCount) {
  if (action == nullptr || kw_limb_mesh_validate(rules, meshes, meshCount) == 0) return 0;
  try {
    const auto list = rules->operations.find(action);
    if (list == rules->operations.end()) return 0;
    LimbFrame frame(*rules, meshes, meshCount, channels, channelCount);
    if (!frame.channelsPresent(list->second) || !frame.canRun(list->second)) return 0;
    frame.run(list->second);
    frame.markChanged();
    return 1;
  } catch (const std::exception&) {
    // Only an allocation failure can get here, before or while writing; the
    // frame is redrawn from the model's own vertices next time.
    return 0;
  }
}
