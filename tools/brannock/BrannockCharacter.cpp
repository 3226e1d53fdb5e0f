#include "tools/brannock/BrannockCharacter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "character/render/RigImage.h"
#include "support/json/JSON.h"
#include "tools/rig3/Rig3Writer.h"

namespace kw::brannock {

namespace {

// ---- Palette ---------------------------------------------------------------

const Colour kInk = hex(0x3D2A2E);
const Colour kSkin = hex(0xFFE3CF), kSkinShade = hex(0xF5BFA4), kNose = hex(0xE9A285);
const Colour kHair = hex(0xEE8C47), kHairShade = hex(0xC7632D), kHairLight = hex(0xFFC889, 0.9);
const Colour kHairBack = hex(0xCB6A34), kHairBackShade = hex(0xA24E22);
const Colour kWhite = hex(0xFFFFFF), kEyeShade = hex(0xD9E4F2), kLash = hex(0x35222A);
const Colour kIris = hex(0x37B3A4), kIrisDark = hex(0x1C6B6C), kIrisGlow = hex(0x9BEBDC, 0.8), kPupil = hex(0x12393B);
const Colour kBrow = hex(0x7A4125);
const Colour kShirt = hex(0x5DA9EA), kShirtShade = hex(0x3C83C6), kCollarShade = hex(0xD5E1EE);
const Colour kBand = hex(0xF26B5B), kBandShade = hex(0xCF4B3F);
const Colour kPants = hex(0x3A4A7B), kPantsShade = hex(0x2A365F);
const Colour kShoe = hex(0xFBFBFB), kShoeShade = hex(0xD5DBE4), kSole = hex(0xF26B5B);
const Colour kMouth = hex(0x6E2A35), kTongue = hex(0xF27E8B);
const Colour kBlush = hex(0xFF8FA3, 0.32), kTear = hex(0x9AD8FF, 0.92), kTearInk = hex(0x4E9FD6);
const Colour kStar = hex(0xFFD95A), kStarLight = hex(0xFFF6C8);
const P kLight{-3, -4};  // a step towards the light, up and to the left

constexpr double kScale = 1.6;  // texels per design unit

// ---- Geometry helpers ------------------------------------------------------------

struct Grid {
  std::vector<P> points;
  std::vector<std::uint16_t> triangles;
};

// Two triangles for every cell of a columns × rows point grid.
void addCells(Grid& g, int columns, int rows) {
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c + 1 < columns; ++c) {
      const auto i = static_cast<std::uint16_t>(r * columns + c);
      const auto right = static_cast<std::uint16_t>(i + 1), below = static_cast<std::uint16_t>(i + columns);
      const auto diagonal = static_cast<std::uint16_t>(below + 1);
      g.triangles.insert(g.triangles.end(), {i, right, diagonal, i, diagonal, below});
    }
  }
}

// columns × rows points over a rectangle, row 0 at the top.
Grid grid(P topLeft, P bottomRight, int columns, int rows) {
  Grid g;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      g.points.push_back({topLeft.x + (bottomRight.x - topLeft.x) * c / (columns - 1),
                          topLeft.y + (bottomRight.y - topLeft.y) * r / (rows - 1)});
    }
  }
  addCells(g, columns, rows);
  return g;
}

// Rows across an axis: row k at `start` + `along[k]` × dir, its points
// spread over ±halfWidth along the perpendicular.
Grid strip(P start, P dir, const std::vector<double>& along, double halfWidth, int columns) {
  Grid g;
  const P across{dir.y, -dir.x};
  for (double a : along) {
    for (int c = 0; c < columns; ++c) {
      const double t = -halfWidth + 2 * halfWidth * c / (columns - 1);
      g.points.push_back(start + dir * a + across * t);
    }
  }
  addCells(g, columns, static_cast<int>(along.size()));
  return g;
}

// The design rectangle around points, grown by `margin`.
void bounds(const std::vector<P>& points, double margin, P& lo, P& hi) {
  lo = hi = points.front();
  for (const P& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  lo = lo - P{margin, margin};
  hi = hi + P{margin, margin};
}

double squared(double v) { return v * v; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// 1 in the middle of [0, 1], 0 at its ends.
double hump(double u) { return 1 - squared(2 * clamp01(u) - 1); }

std::shared_ptr<Layer> layer(P lo, P hi, double scale = kScale) {
  return std::make_shared<Layer>(lo.x, lo.y, hi.x, hi.y, scale);
}

// Moves every point towards `centre` to `factor` of its distance.
void scaleAbout(std::vector<P>& points, P centre, double factor) {
  for (P& p : points) p = centre + (p - centre) * factor;
}

// A four-pointed sparkle.
Shape sparkle(P c, double size) {
  const double s = size, w = size * 0.28;
  return polygon({{c.x, c.y - s},
                  {c.x + w, c.y - w},
                  {c.x + s, c.y},
                  {c.x + w, c.y + w},
                  {c.x, c.y + s},
                  {c.x - w, c.y + w},
                  {c.x - s, c.y},
                  {c.x - w, c.y - w}});
}

const std::vector<double> kSigned{-1, 0, 1};
const std::vector<double> kUnit{0, 1};
const std::vector<double> kAngle{-30, 0, 30};
const std::vector<double> kBody{-10, 0, 10};

// ---- The mouth -----------------------------------------------------------------

// How far the ends of the lips sit below their middle, in design units (a
// smile is negative), for a value of ParamMouthForm. The painted line is a
// slight smile (-2.6). Frowning bends faster than smiling, so that the
// moods' small negative forms already turn the corners down.
double mouthBend(double form) {
  if (form >= 0) return -2.6 - 4.6 * form;
  return -2.6 + 6.2 * std::min(1.0, -form / 0.5) + 1.2 * std::max(0.0, -form - 0.5) / 0.5;
}

// A point of the mouth moved to its form and pout: narrower for a frown
// and a pout, wider for a smile, bent about the middle by `follow` of the
// bend; a pout also thickens the lips (`lips`, 1 for the line, 0 for the
// opening behind it).
P mouthPoint(P p, double form, double pout, double lips, double follow = 1) {
  const double u = (p.x - 160) / 12;  // -1 and 1 at the ends of the line
  const double width = (form >= 0 ? 1 + 0.12 * form : 1 + 0.08 * form) * (1 - 0.38 * pout);
  const double bend = (mouthBend(form) + 1.6 * pout + 2.6) * follow - 2.6;
  const double centre = 167.6 - 2.6 * u * u;
  const double thick = 1 + lips * (0.2 * std::max(0.0, -form) + 0.55 * pout);
  return {160 + (p.x - 160) * width, centre + (p.y - centre) * thick + (bend + 2.6) * u * u - 0.6 * pout};
}

// ---- The character -------------------------------------------------------------

struct Eye {
  const char* side;  // "L" or "R"
  double cx, cy;
  double outer;  // -1 when the outer corner is on the left
};

class Brannock {
 public:
  Brannock() : b_(Canvas{}) {}

  GeneratedCharacter build() {
    parameters();
    deformers();
    body();
    head();
    face();
    expressions();
    // What the head and the bangs always cover need not be drawn; the
    // margins are how far the parts can move apart (turns, sway).
    b_.behind("HairBack", {"Head", "HairFront", "HairSideL", "HairSideR"}, 24);
    b_.behind("Head", {"HairFront"}, 14);
    GeneratedCharacter out;
    out.textures = b_.finish(2048);
    out.model = b_.model();
    out.physics = physics();
    out.settings = settings();
    return out;
  }

 private:
  void parameters() {
    for (const char* id : {"ParamAngleX", "ParamAngleY", "ParamAngleZ"}) b_.parameter(id, -30, 30);
    b_.parameter("ParamEyeLOpen", 0, 1, 1);
    b_.parameter("ParamEyeROpen", 0, 1, 1);
    for (const char* id : {"ParamEyeBallX", "ParamEyeBallY", "ParamBrowLForm", "ParamBrowRForm", "ParamMouthForm"}) {
      b_.parameter(id, -1, 1);
    }
    b_.parameter("ParamMouthOpenY", 0, 1);
    for (const char* id : {"ParamBodyAngleX", "ParamBodyAngleY", "ParamBodyAngleZ", "ParamBodyAngleZ1"}) {
      b_.parameter(id, -10, 10);
    }
    b_.parameter("Breath", 0, 1);
    for (const char* id : {"Param", "Param2", "Param5", "Param6"}) b_.parameter(id, -1, 1);
    for (const char* id : {"Param65", "Param66", "Param67", "Param68", "Param69", "Param81", "Param84", "Param89",
                           "Param92", "Param93", "Param95", "Param100", "Param101"}) {
      b_.parameter(id, 0, 1);
    }
    for (const char* id : {"ParamHairFront", "ParamHairSide", "ParamHairBack"}) b_.parameter(id, -1, 1);
    // A pursed, clenched mouth, for the rules to ask for with a pout or a huff.
    b_.parameter("ParamMouthPout", 0, 1);
  }

  void deformers() {
    // Away: the whole character dims and cools.
    away_ = b_.rotation(
        "Away", -1, {160, 380}, {{"Param101", kUnit}}, [](const auto&) { return 0.0; },
        [](const std::vector<double>& k) {
          return Colour{1 - 0.2 * k[0], 1 - 0.18 * k[0], 1 - 0.06 * k[0], 1};
        });
    bodyZ_ = b_.rotation("BodyZ", away_, {160, 380}, {{"ParamBodyAngleZ", kBody}},
                         [](const std::vector<double>& k) { return k[0] * 0.6; });
    // Turning, slumping and breathing bend the body above the feet.
    bodyWarp_ = b_.warp("BodyWarp", bodyZ_, {40, 16}, {280, 392}, 5, 6,
                        {{"ParamBodyAngleX", kBody}, {"ParamBodyAngleY", kBody}, {"Breath", kUnit}},
                        [](const std::vector<double>& k, P p) {
                          const double h = clamp01((390 - p.y) / 180);
                          const double chest = clamp01((300 - p.y) / 70);
                          return P{p.x + k[0] * 0.9 * h + (p.x - 160) * 0.04 * k[2] * chest * hump((p.y - 200) / 100),
                                   p.y - k[1] * 0.7 * h - k[2] * 3.0 * chest};
                        });
    upper_ = b_.rotation("UpperBody", bodyWarp_, {160, 292}, {{"ParamBodyAngleZ1", kBody}},
                         [](const std::vector<double>& k) { return k[0] * 0.8; });
    headRot_ = b_.rotation("HeadRotation", upper_, {160, 206}, {{"ParamAngleZ", kAngle}},
                           [](const std::vector<double>& k) { return k[0] * 0.5; });
    const P headLo{44, 20}, headHi{276, 232};
    headWarp_ = b_.warp(
        "HeadWarp", headRot_, headLo, headHi, 4, 4, {{"ParamAngleX", kAngle}, {"ParamAngleY", kAngle}},
        [=](const std::vector<double>& k, P p) {
          const double u = (p.x - headLo.x) / (headHi.x - headLo.x);
          const double v = (p.y - headLo.y) / (headHi.y - headLo.y);
          const double tx = k[0] / 30, ty = k[1] / 30;
          return P{p.x + tx * 10 * hump(u) * (0.5 + 0.5 * hump(v)), p.y - ty * 8 * hump(v) * (0.5 + 0.5 * hump(u))};
        });
    faceWarp_ = b_.warp("FaceWarp", headWarp_, {84, 64}, {236, 194}, 2, 2,
                        {{"ParamAngleX", kAngle}, {"ParamAngleY", kAngle}}, [](const std::vector<double>& k, P p) {
                          const double tx = k[0] / 30, ty = k[1] / 30;
                          // The face narrows a little as it turns away.
                          return P{160 + (p.x - 160) * (1 - 0.05 * std::fabs(tx)) + tx * 9, p.y - ty * 7};
                        });
    hairFront_ = b_.warp("HairFrontWarp", headWarp_, {56, 22}, {264, 124}, 4, 3,
                         {{"ParamAngleX", kAngle}, {"ParamHairFront", kSigned}}, [](const std::vector<double>& k, P p) {
                           const double w = squared(clamp01((p.y - 22) / 102));
                           return P{p.x + k[0] / 30 * 4 + k[1] * 9 * w, p.y - std::fabs(k[1]) * 2 * w};
                         });
    for (const char* side : {"L", "R"}) {
      const bool left = side[0] == 'L';
      const P lo{left ? 48.0 : 216.0, 88}, hi{left ? 104.0 : 272.0, 212};
      hairSide_[left ? 0 : 1] =
          b_.warp(std::string("HairSide") + side + "Warp", headWarp_, lo, hi, 2, 3,
                  {{"ParamAngleX", kAngle}, {"ParamHairSide", kSigned}}, [](const std::vector<double>& k, P p) {
                    const double w = squared(clamp01((p.y - 90) / 120));
                    return P{p.x + k[0] / 30 * 3 + k[1] * 12 * w, p.y - std::fabs(k[1]) * 2 * w};
                  });
    }
    hairBack_ = b_.warp("HairBackWarp", headRot_, headLo, headHi, 4, 4,
                        {{"ParamAngleX", kAngle}, {"ParamHairBack", kSigned}}, [=](const std::vector<double>& k, P p) {
                          const double u = (p.x - headLo.x) / (headHi.x - headLo.x);
                          const double w = squared(clamp01((p.y - 120) / 112));
                          return P{p.x - k[0] / 30 * 5 * hump(u) + k[1] * 8 * w, p.y};
                        });
  }

  // A mesh over a painted grid region.
  void gridPart(const char* id, int parent, P lo, P hi, int columns, int rows, int drawOrder,
                const std::function<void(Layer&)>& paint, std::vector<Axis> axes = {},
                std::function<void(const std::vector<double>&, std::vector<P>&, double&)> keyform = {},
                std::vector<std::string> masks = {}, std::uint8_t flags = 0) {
    auto l = layer(lo, hi);
    paint(*l);
    RigBuilder::Mesh m = meshOf(id, parent, l, grid(lo, hi, columns, rows), drawOrder);
    m.axes = std::move(axes);
    m.keyform = std::move(keyform);
    m.masks = std::move(masks);
    m.flags = flags;
    b_.mesh(std::move(m));
  }

  static RigBuilder::Mesh meshOf(const std::string& id, int parent, std::shared_ptr<Layer> l, const Grid& g,
                                 int drawOrder) {
    RigBuilder::Mesh m;
    m.id = id;
    m.parent = parent;
    m.region.layer = std::move(l);
    m.points = g.points;
    m.triangles = g.triangles;
    m.drawOrder = drawOrder;
    return m;
  }

  // A mesh of rows along a limb's axis.
  void stripPart(const std::string& id, int parent, const Grid& g, int drawOrder,
                 const std::function<void(Layer&)>& paint) {
    P lo, hi;
    bounds(g.points, 3, lo, hi);
    auto l = layer(lo, hi);
    paint(*l);
    b_.mesh(meshOf(id, parent, l, g, drawOrder));
  }

  // A sticker that fades in (and grows from `from` of its size) with its parameter.
  static std::function<void(const std::vector<double>&, std::vector<P>&, double&)> fadeIn(P centre, double from) {
    return [=](const std::vector<double>& k, std::vector<P>& points, double& opacity) {
      opacity = k[0];
      scaleAbout(points, centre, from + (1 - from) * k[0]);
    };
  }

  void body() {
    // Legs: trousers and a sneaker in one mesh each, rows from the hip to the sole.
    for (const char* side : {"L", "R"}) {
      const bool left = side[0] == 'L';
      const double cx = left ? 142 : 178, shoeX = left ? 137 : 183;
      const P lo{cx - 30, 282}, hi{cx + 30, 382};
      auto l = layer(lo, hi);
      const Shape trousers = polygon({{cx - 14, 280}, {cx + 14, 280}, {cx + 15, 352}, {cx - 15, 352}});
      l->inked(grow(trousers, 1.5), kPants, kPantsShade, kInk, 2.2, kLight);
      l->inked(box({cx, 348}, 17, 5, 3), kPantsShade, kPantsShade, kInk, 2.0, kLight);
      const Shape shoe = unite(ellipse({shoeX, 367}, 21, 12.5), box({cx, 357}, 13, 6, 5));
      l->inked(shoe, kShoe, kShoeShade, kInk, 2.2, kLight);
      l->fillWithin(
          grow(shoe, -2.2), [](P p) { return 373 - p.y; }, kSole);
      l->fill(segment({cx - 5, 356}, {cx + 5, 356}, 1.1), kShoeShade);
      l->fill(segment({cx - 5, 360}, {cx + 5, 360}, 1.1), kShoeShade);
      Grid g;
      const double rowsY[] = {282, 294, 306, 320, 332, 346, 356, 368, 380};
      for (double y : rowsY) {
        for (int c = 0; c < 3; ++c) g.points.push_back({cx - 26 + 26.0 * c, y});
      }
      addCells(g, 3, 9);
      RigBuilder::Mesh m;
      m.id = std::string("Leg") + side;
      m.parent = bodyWarp_;
      m.region.layer = l;
      m.points = g.points;
      m.triangles = g.triangles;
      m.drawOrder = left ? 200 : 201;
      b_.mesh(std::move(m));
    }

    gridPart("Neck", upper_, {146, 194}, {174, 224}, 2, 3, 290, [](Layer& l) {
      const Shape neck = box({160, 208}, 10, 16, 3);
      l.inked(neck, kSkin, kSkinShade, kInk, 1.8, kLight);
      l.fillWithin(
          grow(neck, -1.8), [](P p) { return p.y - 206; }, kSkinShade);
    });

    gridPart("Shirt", upper_, {100, 198}, {220, 302}, 5, 5, 300, [](Layer& l) {
      const Shape shirt = polygon({{138, 204},
                                   {160, 211},
                                   {182, 204},
                                   {204, 210},
                                   {214, 224},
                                   {211, 262},
                                   {215, 294},
                                   {160, 298},
                                   {105, 294},
                                   {109, 262},
                                   {106, 224},
                                   {116, 210}},
                                  true);
      l.inked(shirt, kShirt, kShirtShade, kInk, 2.2, kLight);
      l.fillWithin(
          grow(shirt, -2.2), [](P p) { return 286 - p.y; }, kShirtShade);
      for (double s : {-1.0, 1.0}) {
        const Shape flap = polygon({{160, 212}, {160 + s * 22, 204}, {160 + s * 19, 222}}, true);
        l.inked(flap, kWhite, kCollarShade, kInk, 1.6, kLight);
      }
      const Shape star = polygon({{181, 238},
                                  {184, 245},
                                  {192, 246},
                                  {186, 251},
                                  {188, 259},
                                  {181, 255},
                                  {174, 259},
                                  {176, 251},
                                  {170, 246},
                                  {178, 245}});
      l.inked(grow(star, 0.6), kStar, hex(0xF2B531), kInk, 1.4, kLight);
    });

    for (const char* side : {"L", "R"}) arm(side);
  }

  void arm(const char* side) {
    const bool left = side[0] == 'L';
    const double s = left ? -1 : 1;
    const P dir{s * sinDegrees(14), cosDegrees(14)};
    const P shoulder{left ? 117.0 : 203.0, 226};
    const P elbow = shoulder + dir * 36, wrist = elbow + dir * 30;
    const int order = left ? 310 : 320;
    const std::string name(side);

    stripPart("ArmUpper" + name, upper_, strip(shoulder, dir, {-16, -8, 0, 8, 16, 20, 28, 36, 44, 52}, 10.5, 2), order,
              [&](Layer& l) {
                l.inked(segment(shoulder + dir * 2, elbow + dir * 10, 8.6), kSkin, kSkinShade, kInk, 2.0, kLight);
              });
    stripPart("Forearm" + name, upper_, strip(elbow, dir, {-6, 0, 6, 14, 22, 30, 38, 46}, 10, 2), order + 1,
              [&](Layer& l) {
                l.inked(segment(elbow - dir * 4, wrist + dir * 8, 8.0), kSkin, kSkinShade, kInk, 2.0, kLight);
              });
    stripPart("Hand" + name, upper_, strip(wrist, dir, {-4, 0, 4, 10, 16, 22}, 13, 2), order + 2, [&](Layer& l) {
      const P across{dir.y, -dir.x};
      const Shape hand = unite(circle(wrist + dir * 11, 9.5), circle(wrist + dir * 7 - across * (s * 8), 4.2));
      l.inked(hand, kSkin, kSkinShade, kInk, 2.0, kLight);
    });
    stripPart("Band" + name, upper_, strip(wrist, dir, {-6, 0, 6}, 13, 2), order + 3, [&](Layer& l) {
      const P across{dir.y, -dir.x};
      const Shape band = grow(polygon({wrist - dir * 4 - across * 10, wrist - dir * 4 + across * 10,
                                       wrist + dir * 4 + across * 10, wrist + dir * 4 - across * 10}),
                              1.5);
      l.inked(band, kBand, kBandShade, kInk, 1.8, kLight);
      l.fill(segment(wrist - across * 9, wrist + across * 9, 1.2), kWhite);
    });
    stripPart("Sleeve" + name, upper_, strip(shoulder, dir, {-14, -6, 4, 14, 24}, 19, 3), order + 4, [&](Layer& l) {
      const P across{dir.y, -dir.x};
      std::vector<P> outline;
      const double ring[][2] = {{-10, -15}, {0, -17},   {12, -17.5}, {21, -16}, {24, 0},
                                {21, 16},   {12, 17.5}, {0, 17},     {-10, 15}, {-15, 0}};
      for (const auto& q : ring) outline.push_back(shoulder + dir * q[0] + across * q[1]);
      const Shape sleeve = polygon(outline, true);
      l.inked(sleeve, kShirt, kShirtShade, kInk, 2.0, kLight);
      const P hem = shoulder + dir * 18;
      l.fillWithin(grow(sleeve, -2.0), segment(hem - across * 30, hem + across * 30, 2.5), kShirtShade);
    });
  }

  void head() {
    gridPart("HairBack", hairBack_, {44, 20}, {276, 232}, 12, 12, 100, [](Layer& l) {
      // Over the crown the back hair keeps inside the fringe's outline, so
      // that only one ink line runs over the top of the head; it comes out
      // from under the fringe at the temples, where it frames the face.
      const Shape hair = polygon({{160, 34},  {189, 36},  {223, 48},  {248, 76},  {264, 116}, {260, 168}, {252, 204},
                                  {236, 196}, {226, 216}, {204, 206}, {180, 220}, {160, 210}, {140, 220}, {116, 206},
                                  {94, 216},  {84, 196},  {68, 204},  {60, 168},  {56, 116},  {72, 76},   {97, 48},
                                  {131, 36}},
                                 true);
      l.inked(hair, kHairBack, kHairBackShade, kInk, 2.4, kLight);
      for (double x : {96.0, 128.0, 192.0, 224.0}) {
        l.fillWithin(grow(hair, -2.4), segment({x, 180}, {x + (x < 160 ? -4 : 4), 204}, 1.2), kHairBackShade);
      }
    });

    gridPart("Head", headWarp_, {60, 32}, {260, 216}, 11, 11, 400, [](Layer& l) {
      const Shape face = polygon({{160, 40},
                                  {205, 46},
                                  {238, 70},
                                  {252, 106},
                                  {250, 142},
                                  {238, 172},
                                  {214, 196},
                                  {186, 208},
                                  {160, 211},
                                  {134, 208},
                                  {106, 196},
                                  {82, 172},
                                  {70, 142},
                                  {68, 106},
                                  {82, 70},
                                  {115, 46}},
                                 true);
      l.inked(face, kSkin, kSkinShade, kInk, 2.4, {-4, -3});
      l.fill(ellipse({160, 151}, 2.4, 1.8), kNose);
    });

    gridPart("HairFront", hairFront_, {56, 22}, {264, 124}, 13, 7, 460, [](Layer& l) {
      const Shape bangs = polygon({{66, 110},  {68, 74},   {94, 44},   {130, 31},  {160, 29},  {190, 31},  {226, 44},
                                   {252, 74},  {254, 110}, {240, 98},  {230, 116}, {214, 92},  {198, 108}, {183, 88},
                                   {166, 106}, {150, 87},  {132, 106}, {118, 90},  {100, 114}, {86, 94}},
                                  true);
      l.inked(bangs, kHair, kHairShade, kInk, 2.4, kLight);
      l.fillWithin(grow(bangs, -2.4), stroke({{92, 66}, {124, 50}, {160, 45}, {196, 50}, {228, 66}}, 4.2), kHairLight);
      l.fillWithin(grow(bangs, -2.4), stroke({{104, 78}, {112, 70}}, 1.6), kHairLight);
    });

    for (const char* side : {"L", "R"}) {
      const bool left = side[0] == 'L';
      const double m = left ? 1 : -1, x0 = left ? 0 : 320;  // mirror about x = 160
      const auto at = [&](double x, double y) { return P{x0 + m * x, y}; };
      const P lo{left ? 50.0 : 216.0, 90}, hi{left ? 104.0 : 270.0, 210};
      gridPart((std::string("HairSide") + side).c_str(), hairSide_[left ? 0 : 1], lo, hi, 3, 6, 450, [&](Layer& l) {
        const Shape lock =
            polygon({at(60, 94), at(90, 98), at(98, 136), at(92, 176), at(80, 204), at(70, 180), at(58, 140)}, true);
        l.inked(lock, kHair, kHairShade, kInk, 2.2, kLight);
        l.fillWithin(grow(lock, -2.2), stroke({at(74, 110), at(78, 150)}, 1.6), kHairLight);
      });
    }
  }

  void face() {
    const Eye eyes[] = {{"L", 124, 128, -1}, {"R", 196, 128, 1}};
    for (const Eye& e : eyes) eye(e);

    for (const char* side : {"L", "R"}) {
      const bool left = side[0] == 'L';
      const double m = left ? 1 : -1, x0 = left ? 0 : 320;
      const auto at = [&](double x, double y) { return P{x0 + m * x, y}; };
      const P lo{left ? 96.0 : 170.0, 74}, hi{left ? 150.0 : 224.0, 108};
      const std::string axis = left ? "ParamBrowLForm" : "ParamBrowRForm";
      // The brow's vertices follow its arch, so that the brow-shape reshape
      // can flatten it towards its chord.
      const auto arch = [](double x) { return 0.01556 * squared(x - 125) - 0.0303 * (x - 125) + 88.5; };
      Grid g;
      for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 6; ++c) {
          const double x = 98 + 10.0 * c;
          g.points.push_back(at(x, arch(x) + (r == 0 ? -8 : 8)));
        }
      }
      addCells(g, 6, 2);
      // The brows are drawn over the fringe, so that a frown reads through
      // the hair; a soft edge of the hair's colour keeps them from looking
      // pasted on where they cross it.
      auto paint = layer(lo, hi);
      const std::vector<P> line{at(104, 96), at(114, 90.5), at(127, 88.5), at(141, 92)};
      paint->fill(stroke(line, 4.9), Colour{kHairShade.r, kHairShade.g, kHairShade.b, 0.55});
      paint->fill(stroke(line, 3.4), kBrow);
      RigBuilder::Mesh brow;
      brow.id = std::string("Brow") + side;
      brow.parent = faceWarp_;
      brow.region.layer = paint;
      brow.points = g.points;
      brow.triangles = g.triangles;
      brow.drawOrder = 470;
      brow.axes = {{axis, kSigned}};
      brow.keyform = [=](const std::vector<double>& k, std::vector<P>& points, double&) {
        for (P& p : points) {
          // 1 at the inner end (towards the middle of the face).
          const double inner = clamp01(left ? (p.x - 98) / 50 : (222 - p.x) / 50);
          // Lowered, the inner end drops onto the eye and the outer end
          // rises: a frown that still reads at desktop size. Raised, the
          // inner end rises most: surprise, worry.
          const double f = k[0];
          p.y += f < 0 ? -f * (10 * inner - 3.5 * (1 - inner) + 0.5) : -f * (5 + 5 * inner);
        }
      };
      b_.mesh(std::move(brow));
    }

    // The lips and the open mouth behind them move as one: the same width
    // and the same bend at every key, so the opening never reaches past
    // the ends of the line.
    const Axis form{"ParamMouthForm", {-1, -0.5, 0, 0.5, 1}};
    const Axis pout{"ParamMouthPout", kUnit};
    gridPart(
        "MouthInner", faceWarp_, {144, 160}, {176, 188}, 5, 3, 440,
        [](Layer& l) {
          const Shape mouth =
              polygon({{148.5, 164.4}, {160, 166.8}, {171.5, 164.4}, {170, 175}, {160, 185}, {150, 175}}, true);
          l.fill(mouth, kInk);
          l.fill(grow(mouth, -1.3), kMouth);
          l.fillWithin(grow(mouth, -1.3), ellipse({160, 183}, 8.5, 5), kTongue);
        },
        {form, {"ParamMouthOpenY", {0, 0.15, 1}}, pout},
        [](const std::vector<double>& k, std::vector<P>& points, double& opacity) {
          const double open = k[1];
          // Shut, the opening is not drawn at all: a sliver of it would
          // show as a thin dark line beside the lips.
          opacity = std::min(1.0, open / 0.15);
          for (P& p : points) {
            // It opens downwards from just under the middle of the line.
            const double u = (p.x - 160) / 12, top = 166.8 - 2.6 * u * u;
            // A frowning mouth opens as an arch: its top follows the lips'
            // bend, its lower edge stays flatter.
            const double follow = k[0] < 0 ? 1 - 0.7 * clamp01((p.y - top) / 20) : 1;
            p.y = top + (p.y - top) * (0.04 + 0.96 * open);
            p = mouthPoint(p, k[0], k[2], 0, follow);
          }
        });
    gridPart(
        "MouthLine", faceWarp_, {142, 156}, {178, 174}, 7, 2, 441,
        [](Layer& l) {
          l.fill(stroke({{148, 165}, {154, 167}, {160, 167.6}, {166, 167}, {172, 165}}, 1.7), kInk);
        },
        {form, {"ParamMouthOpenY", kUnit}, pout},
        [](const std::vector<double>& k, std::vector<P>& points, double&) {
          for (P& p : points) {
            p.y -= k[1] * 2.2;
            p = mouthPoint(p, k[0], k[2], 1);
          }
        });

    for (const char* side : {"L", "R"}) {
      const bool left = side[0] == 'L';
      const double cx = left ? 110 : 210;
      gridPart((std::string("Cheek") + side).c_str(), faceWarp_, {cx - 18, 142}, {cx + 18, 164}, 2, 2, 410,
               [=](Layer& l) {
                 for (double r : {15.0, 11.0, 7.0}) l.fill(ellipse({cx, 153}, r, r * 0.5), kBlush);
                 for (double d : {-6.0, 0.0, 6.0})
                   l.fill(segment({cx + d - 1.5, 155}, {cx + d + 1.5, 150}, 0.8), hex(0xFFFFFF, 0.7));
               },
               {{"Param93", kUnit}},
               [](const std::vector<double>& k, std::vector<P>&, double& opacity) { opacity = k[0]; });
      const double tx = left ? 104 : 216;
      gridPart((std::string("Tear") + side).c_str(), faceWarp_, {tx - 10, 136}, {tx + 10, 170}, 2, 3, 480,
               [=](Layer& l) {
                 const Shape drop =
                     polygon({{tx, 141}, {tx + 3, 150}, {tx + 6, 158}, {tx, 164}, {tx - 6, 158}, {tx - 3, 150}}, true);
                 l.inked(drop, kTear, hex(0x6CC0F2, 0.9), kTearInk, 1.3, kLight);
                 l.fill(circle({tx - 2, 156}, 1.6), kWhite);
               },
               {{"Param100", kUnit}},
               [](const std::vector<double>& k, std::vector<P>& points, double& opacity) {
                 opacity = k[0];
                 for (P& p : points) p.y += -4 + 10 * k[0];
               });
    }

    // The face mesh engine's sticker card: hidden until a sticker shows.
    RigBuilder::Mesh card;
    card.id = "StickerCard";
    card.parent = faceWarp_;
    card.region.texture = 1;
    card.region.whole = true;
    card.region.layer = stickerAtlas();
    card.points = grid({228, 96}, {248, 116}, 2, 2).points;
    card.triangles = grid({228, 96}, {248, 116}, 2, 2).triangles;
    card.uvs = {0, 1, 1, 1, 0, 0, 1, 0};
    card.keyform = [](const std::vector<double>&, std::vector<P>&, double& opacity) { opacity = 0; };
    card.drawOrder = 500;
    b_.mesh(std::move(card));
  }

  void eye(const Eye& e) {
    const std::string s = e.side;
    const double cx = e.cx, cy = e.cy;
    // One eye's drawables follow each other, so the mask of its white is
    // drawn once for its iris, sparkle and highlight.
    const int order = s == "L" ? 420 : 426;
    const std::string axis = s == "L" ? "ParamEyeLOpen" : "ParamEyeROpen";
    const std::string white = "EyeWhite" + s;
    gridPart(
        white.c_str(), faceWarp_, {cx - 26, cy - 30}, {cx + 26, cy + 30}, 5, 5, order,
        [=](Layer& l) {
          const Shape ball = ellipse({cx, cy + 1}, 19, 24);
          l.fill(ball, hex(0xB8A0A0));
          l.fill(grow(ball, -1.2), kWhite);
          l.fillWithin(
              grow(ball, -1.2), [=](P p) { return p.y - (cy - 12); }, kEyeShade);
        },
        {{axis, kUnit}},
        [=](const std::vector<double>& k, std::vector<P>& points, double&) {
          for (P& p : points) p.y = cy + 15 + (p.y - (cy + 15)) * (0.05 + 0.95 * k[0]);
        });

    const int iris = s == "L" ? 0 : 1;
    irisWarp_[iris] =
        b_.warp("Iris" + s + "Warp", faceWarp_, {cx - 26, cy - 30}, {cx + 26, cy + 30}, 1, 1,
                {{"ParamEyeBallX", kSigned}, {"ParamEyeBallY", kSigned}}, [](const std::vector<double>& k, P p) {
                  return P{p.x + k[0] * 8, p.y - k[1] * 6};
                });
    gridPart(("Iris" + s).c_str(), irisWarp_[iris], {cx - 17, cy - 18}, {cx + 17, cy + 24}, 3, 3, order + 1,
             [=](Layer& l) {
               const P c{cx, cy + 3};
               l.fill(ellipse(c, 14, 18), kIrisDark);
               const Shape inner = ellipse(c, 12.4, 16.4);
               l.fill(inner, kIris);
               l.fillWithin(
                   inner, [=](P p) { return p.y - (cy - 3); }, hex(0x1C6B6C, 0.85));
               l.fillWithin(inner, ellipse({cx, cy + 14}, 9, 5), kIrisGlow);
               l.fill(ellipse({cx, cy + 4}, 6, 8), kPupil);
             },
             {}, {}, {white});
    const std::string shimmerX = s == "L" ? "Param" : "Param5", shimmerY = s == "L" ? "Param2" : "Param6";
    gridPart(("Highlight" + s).c_str(), irisWarp_[iris], {cx - 14, cy - 17}, {cx + 12, cy + 16}, 2, 2, order + 3,
             [=](Layer& l) {
               l.fill(ellipse({cx - 5.5, cy - 6.5}, 5.2, 6.6), kWhite);
               l.fill(circle({cx + 5.5, cy + 9}, 2.6), kWhite);
             },
             {{shimmerX, kSigned}, {shimmerY, kSigned}},
             [](const std::vector<double>& k, std::vector<P>& points, double&) {
               for (P& p : points) p = p + P{k[0] * 3, -k[1] * 2.5};
             },
             {white});
    gridPart(("Sparkle" + s).c_str(), irisWarp_[iris], {cx - 16, cy - 16}, {cx + 16, cy + 16}, 2, 2, order + 2,
             [=](Layer& l) {
               l.fill(grow(sparkle({cx - 2, cy}, 13), 1.0), kStar);
               l.fill(sparkle({cx - 2, cy}, 11.5), kStarLight);
               l.fill(grow(sparkle({cx + 8, cy + 10}, 6), 0.8), kStar);
               l.fill(sparkle({cx + 8, cy + 10}, 5), kStarLight);
             },
             {{"Param65", kUnit}}, fadeIn({cx, cy}, 0.5), {white});

    // The lash line across the top: closing moves it down to a soft curve.
    const double o = e.outer;
    gridPart(("LidUpper" + s).c_str(), faceWarp_, {cx - 31, cy - 34}, {cx + 31, cy - 1}, 6, 3, order + 5,
             [=](Layer& l) {
               l.fill(stroke({{cx + o * 24, cy - 4},
                              {cx + o * 21, cy - 14},
                              {cx + o * 11, cy - 23},
                              {cx, cy - 26},
                              {cx - o * 12, cy - 23},
                              {cx - o * 20, cy - 13},
                              {cx - o * 21, cy - 6}},
                             3.0),
                      kLash);
               l.fill(segment({cx + o * 21, cy - 12}, {cx + o * 28, cy - 17}, 2.0), kLash);
             },
             {{axis, kUnit}},
             [=](const std::vector<double>& k, std::vector<P>& points, double&) {
               for (P& p : points) {
                 const double u = (p.x - (cx - 31)) / 62;
                 p.y += (1 - k[0]) * (23 + 24 * hump(u));
               }
             });
    gridPart(("LidLower" + s).c_str(), faceWarp_, {cx - 18, cy + 16}, {cx + 18, cy + 30}, 4, 2, order + 4,
             [=](Layer& l) {
               l.fill(stroke({{cx - 7, cy + 24.4}, {cx, cy + 25.6}, {cx + 7, cy + 24.4}}, 0.9), hex(0xB98A80, 0.8));
             },
             {{axis, kUnit}},
             [](const std::vector<double>& k, std::vector<P>& points, double&) {
               for (P& p : points) p.y -= (1 - k[0]) * 3;
             });
  }

  void expressions() {
    const Eye eyes[] = {{"L", 124, 128, -1}, {"R", 196, 128, 1}};
    for (const Eye& e : eyes) {
      const double cx = e.cx, cy = e.cy, o = e.outer;
      const std::string s = e.side;
      // A squeezed-shut "> <".
      gridPart(("Squint" + s).c_str(), faceWarp_, {cx - 30, cy - 33}, {cx + 30, cy + 33}, 3, 3, 432,
               [=](Layer& l) {
                 l.fill(ellipse({cx, cy}, 26, 30), kSkin);
                 l.fill(stroke({{cx + o * 12, cy - 13}, {cx - o * 10, cy}, {cx + o * 12, cy + 13}}, 3.4, false), kLash);
               },
               {{"Param66", kUnit}}, fadeIn({cx, cy}, 1));
      // Blank, round stare.
      gridPart(("Blank" + s).c_str(), faceWarp_, {cx - 30, cy - 33}, {cx + 30, cy + 33}, 3, 3, 433,
               [=](Layer& l) {
                 l.fill(ellipse({cx, cy}, 26, 30), kSkin);
                 l.inked(circle({cx, cy + 3}, 15), kWhite, kEyeShade, kLash, 2.0, kLight);
                 l.fill(circle({cx, cy + 3}, 2.4), kLash);
               },
               {{"Param67", kUnit}}, fadeIn({cx, cy}, 1));
    }
    // Gloom: shadowy lines over the forehead, darkening what is below.
    gridPart(
        "Gloom", headWarp_, {100, 50}, {220, 114}, 3, 3, 475,
        [](Layer& l) {
          for (int i = 0; i < 9; ++i) {
            const double x = 108 + 13 * i, length = 26 + 14 * ((i * 5) % 3);
            l.fill(segment({x, 56}, {x, 56 + length}, 2.3), hex(0x6B5FB0, 0.85));
          }
        },
        {{"Param68", kUnit}}, fadeIn({160, 56}, 1), {}, 2);
    // Anger: the cross of a throbbing vein.
    gridPart(
        "AngerMark", headWarp_, {210, 48}, {254, 92}, 2, 2, 490,
        [](Layer& l) {
          const P c{232, 70};
          for (int q = 0; q < 4; ++q) {
            const double a = 90.0 * q;
            l.fill(stroke({rotated(c + P{-13, -4}, c, a), rotated(c + P{-5, -5}, c, a), rotated(c + P{-4, -13}, c, a)},
                          2.8),
                   hex(0xE23B4E));
          }
        },
        {{"Param69", kUnit}}, fadeIn({232, 70}, 0.6));
    // The star: a glint, the rail it runs along, and its trail.
    gridPart(
        "StarRail", headWarp_, {170, 24}, {254, 66}, 4, 2, 495,
        [](Layer& l) {
          l.fill(polygon({{242, 47}, {176, 33}, {176.5, 31.5}, {243, 44.5}}), hex(0xFFE9A0, 0.85));
          l.fill(polygon({{242, 46.5}, {190, 36}, {190.5, 35}, {242.5, 45.5}}), hex(0xFFFFFF, 0.8));
        },
        {{"Param89", kUnit}},
        [](const std::vector<double>& k, std::vector<P>& points, double& opacity) {
          opacity = k[0] > 0 ? 1 : 0;
          for (P& p : points) p.x = 242 + (p.x - 242) * k[0];
        });
    gridPart(
        "StarTrail", headWarp_, {170, 24}, {230, 56}, 2, 2, 496,
        [](Layer& l) {
          for (const auto& [c, size] : {std::pair{P{216, 42}, 6.0}, {P{199, 38}, 4.8}, {P{183, 35}, 3.8}}) {
            l.fill(grow(sparkle(c, size), 0.6), kStar);
            l.fill(sparkle(c, size), kStarLight);
          }
        },
        {{"Param92", kUnit}}, fadeIn({216, 42}, 0.7));
    gridPart(
        "StarGlint", headWarp_, {222, 32}, {262, 72}, 2, 2, 497,
        [](Layer& l) {
          l.fill(circle({242, 52}, 12), hex(0xFFE37A, 0.35));
          l.fill(grow(sparkle({242, 52}, 17), 0.8), kStar);
          l.fill(sparkle({242, 52}, 14), kStarLight);
        },
        {{"Param81", kUnit}}, fadeIn({242, 52}, 0.3), {}, 1);
    // Resting stickers: a sleepy bubble at the nose, a worried scribble.
    gridPart(
        "RestBubble", faceWarp_, {166, 134}, {198, 166}, 2, 2, 485,
        [](Layer& l) {
          l.inked(circle({182, 150}, 11), hex(0xC6EBFF, 0.8), hex(0xA8DBFA, 0.8), hex(0x5FB0E0), 1.3, kLight);
          l.fill(circle({178, 145.5}, 2.8), kWhite);
        },
        {{"Param84", kUnit}}, fadeIn({170, 156}, 0.3));
    gridPart(
        "RestScribble", headWarp_, {60, 30}, {116, 84}, 2, 2, 498,
        [](Layer& l) {
          std::vector<P> loop;
          for (int i = 0; i <= 96; ++i) {
            const double a = i * 15.0, r = 20 - i * 0.15;
            loop.push_back({88 + r * cosDegrees(a) + i * 0.05, 57 + 0.8 * r * sinDegrees(a)});
          }
          l.fill(stroke(loop, 1.5, false), hex(0x4F4564));
        },
        {{"Param95", kUnit}}, fadeIn({88, 57}, 0.6));
  }

  // The face mesh engine's sticker atlas: sweat, q, bang, zzz and dots in
  // cells of 128 of a 512 atlas, drawn with the same ink as the character.
  std::shared_ptr<Layer> stickerAtlas() {
    auto l = std::make_shared<Layer>(0, 0, 512, 512, 1);
    const Colour blue = hex(0x8FD6FF), blueInk = hex(0x3D8FC8);
    // sweat
    l->inked(polygon({{64, 14}, {82, 52}, {96, 80}, {88, 106}, {64, 116}, {40, 106}, {32, 80}, {46, 52}}, true), blue,
             hex(0x6BC0F0), blueInk, 5, {-5, -6});
    l->fill(ellipse({52, 86}, 6, 10), kWhite);
    // q
    l->fill(stroke({{166, 44}, {176, 24}, {196, 16}, {218, 24}, {224, 44}, {212, 60}, {194, 70}, {192, 86}}, 11), kInk);
    l->fill(stroke({{166, 44}, {176, 24}, {196, 16}, {218, 24}, {224, 44}, {212, 60}, {194, 70}, {192, 86}}, 6.5),
            hex(0xFFD45A));
    l->inked(circle({192, 108}, 10), hex(0xFFD45A), hex(0xF2B531), kInk, 4.5, {-3, -3});
    // bang
    l->inked(grow(polygon({{310, 14}, {334, 14}, {328, 82}, {316, 82}}), 4), hex(0xFF6B5B), hex(0xD94A3F), kInk, 4.5,
             {-3, -3});
    l->inked(circle({322, 106}, 10), hex(0xFF6B5B), hex(0xD94A3F), kInk, 4.5, {-3, -3});
    // zzz
    const auto zed = [&](P c, double s) {
      const std::vector<P> z = {c + P{-s, -s}, c + P{s, -s}, c + P{-s, s}, c + P{s, s}};
      l->fill(stroke(z, s * 0.32, false), kInk);
      l->fill(stroke(z, s * 0.16, false), hex(0x9FB8FF));
    };
    zed({418, 88}, 20);
    zed({460, 50}, 14);
    zed({488, 22}, 9);
    // dots
    for (double x : {28.0, 64.0, 100.0}) l->inked(circle({x, 212}, 11), kInk, kInk, kInk, 1, {0, 0});
    return l;
  }

  std::string physics() const {
    const auto chain = [](const char* output, double length, double damping, double stiffness, double scale,
                          double shift, double angle) {
      return JSONValue::object(
          {{"id", output},
           {"shiftRange", shift},
           {"angleRange", angle},
           {"inputs",
            JSONValue::array({JSONValue::object({{"id", "ParamAngleX"}, {"kind", "shift"}, {"weight", 0.7}}),
                              JSONValue::object({{"id", "ParamAngleZ"}, {"kind", "angle"}, {"weight", 0.6}}),
                              JSONValue::object({{"id", "ParamBodyAngleX"}, {"kind", "shift"}, {"weight", 0.4}}),
                              JSONValue::object({{"id", "ParamBodyAngleZ"}, {"kind", "angle"}, {"weight", 0.4}})})},
           {"particles",
            JSONValue::array(
                {JSONValue::object({{"length", 0}}),
                 JSONValue::object({{"length", length}, {"damping", damping}, {"stiffness", stiffness}}),
                 JSONValue::object({{"length", length}, {"damping", damping}, {"stiffness", stiffness * 0.7}})})},
           {"outputs", JSONValue::array({JSONValue::object({{"id", output}, {"particle", 2}, {"scale", scale}})})}});
    };
    const JSONValue doc =
        JSONValue::object({{"version", 1},
                           {"subStep", 1.0 / 120},
                           {"gravity", 98},
                           {"chains", JSONValue::array({chain("ParamHairFront", 4, 6, 30, 0.03, 6, 18),
                                                        chain("ParamHairSide", 6, 5, 18, 0.03, 8, 22),
                                                        chain("ParamHairBack", 7, 5, 14, 0.025, 7, 16)})}});
    return writeJSON(doc, {false, true, false});
  }

  static std::string settings() {
    const JSONValue doc =
        JSONValue::object({{"version", 1},
                           {"model", "tolvar.rig3"},
                           {"physics", "tolvar.physics.json"},
                           {"textures", JSONValue::array({"textures/tolvar.png", "textures/stickers.png"})},
                           {"eyeBlink", JSONValue::array({"ParamEyeLOpen", "ParamEyeROpen"})},
                           {"blinkSeed", 7}});
    return writeJSON(doc, {false, true, false});
  }

  RigBuilder b_;
  int away_ = -1, bodyZ_ = -1, bodyWarp_ = -1, upper_ = -1, headRot_ = -1, headWarp_ = -1, faceWarp_ = -1;
  int hairFront_ = -1, hairBack_ = -1, hairSide_[2] = {-1, -1}, irisWarp_[2] = {-1, -1};
};

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

GeneratedCharacter buildBrannock() { return Brannock().build(); }

void writeBrannock(const GeneratedCharacter& character, const std::string& folder) {
  const std::filesystem::path root(folder);
  std::filesystem::create_directories(root / "textures");
  const std::vector<std::uint8_t> rig = rig3::writeRig3(character.model, 5, rig3::ByteOrder::Little);
  writeFile(root / "tolvar.rig3", std::string(rig.begin(), rig.end()));
  writeFile(root / "tolvar.physics.json", character.physics);
  writeFile(root / "tolvar.rig.json", character.settings);
  const char* names[] = {"textures/tolvar.png", "textures/stickers.png"};
  for (std::size_t t = 0; t < character.textures.size() && t < 2; ++t) {
    const RigBuilder::Atlas& a = character.textures[t];
    const std::string png = render::encodePng(a.rgba.data(), a.width, a.height, false);
    if (png.empty()) throw std::runtime_error("cannot encode a texture");
    writeFile(root / names[t], png);
  }
}

}  // namespace kw::brannock
