#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "character/behaviour/PetMeshRules.h"
#include "character/mesh/LimbMeshRules.h"
#include "character/render/BrannockModel.h"
#include "character/render/RigRaster.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tools/brannock/BrannockStage.h"

// The character the build generates into the presentation folder, with the
// body rules shipped beside it.
namespace kw {
namespace {

using kw::JSONValue;
using kw::brannock::Pose;
using kw::brannock::Stage;

const std::string kPresentation = KW_PRESENTATION_DIR;

std::string text(const std::string& relative) { return kw::testing::readFile(kPresentation + "/" + relative); }

// Every parameter-like name in a document: keys and words inside texts.
void collectParameters(const JSONValue& v, std::set<std::string>& out) {
  static const std::regex word(R"(\b(Param[A-Za-z0-9]*|Breath)\b)");
  const auto scan = [&](const std::string& s) {
    for (std::sregex_iterator it(s.begin(), s.end(), word), end; it != end; ++it) out.insert((*it)[1]);
  };
  if (const JSONValue::Object* o = v.object()) {
    for (const auto& [key, item] : *o) {
      scan(key);
      collectParameters(item, out);
    }
  } else if (const JSONValue::Array* a = v.array()) {
    for (const JSONValue& item : *a) collectParameters(item, out);
  } else if (const std::string* s = v.string()) {
    scan(*s);
  }
}

void addNames(const JSONValue* list, std::set<std::string>& out) {
  if (list == nullptr) return;
  for (const JSONValue& item : list->values()) out.insert(item.text());
}

struct Names {
  std::set<std::string> parameters, drawables;
};

// The names the two documents use, collected from them.
Names documentNames() {
  Names n;
  const JSONValue body = kw::parseJSON(text("pet-body/pet-body.json"));
  const JSONValue limbs = kw::parseJSON(text("pet-body/pet-limbs.json"));
  collectParameters(body, n.parameters);
  collectParameters(limbs, n.parameters);
  const JSONValue& reshapes = *body.find("reshapes");
  for (const JSONValue& brow : reshapes.list("brows")) n.drawables.insert(brow.text("mesh", ""));
  for (const JSONValue& eye : reshapes.list("eyes")) {
    addNames(eye.find("meshes"), n.drawables);
    addNames(eye.find("iris"), n.drawables);
  }
  addNames(reshapes.find("mouthMeshes"), n.drawables);
  addNames(reshapes.find("highlights"), n.drawables);
  n.drawables.insert(body.find("meshStickers")->text("mesh", ""));
  for (const auto& [name, count] : limbs.find("meshes")->dictionary()) n.drawables.insert(name);
  for (const auto& [side, arm] : limbs.find("arms")->dictionary()) {
    for (const auto& [key, value] : arm.dictionary()) {
      if (value.isString()) n.drawables.insert(value.text());
    }
  }
  n.drawables.insert(limbs.text("shirt", ""));
  for (const char* list : {"legs", "head", "rigidHead"}) addNames(limbs.find(list), n.drawables);
  return n;
}

struct Loaded {
  BrannockModel model;
  Loaded() { model.load(kPresentation + "/models/tolvar/tolvar.rig.json"); }
  std::vector<KWFaceMesh> records() {
    std::vector<KWFaceMesh> out;
    for (int d = 0; d < model.drawableCount(); ++d) {
      KWFaceMesh m{};
      m.id = model.drawableId(d);
      m.vertices = model.vertexPositions(d);
      m.count = 2 * static_cast<std::size_t>(model.vertexCount(d));
      out.push_back(m);
    }
    return out;
  }
};

TEST(ShippedModel, PassesTheConsistencyTestAndHoldsEveryNameItIsDrivenBy) {
  std::string rig = text("models/tolvar/tolvar.rig3");
  rig.resize((rig.size() + 63) / 64 * 64, '\0');
  void* buffer = std::aligned_alloc(64, rig.size());
  std::memcpy(buffer, rig.data(), rig.size());
  EXPECT_EQ(kwmHasRigConsistency(buffer, static_cast<std::uint32_t>(rig.size())), 1);
  std::free(buffer);

  Loaded m;
  std::set<std::string> parameters, drawables;
  for (int i = 0; i < kwmGetParameterCount(m.model.model()); ++i)
    parameters.insert(kwmGetParameterIds(m.model.model())[i]);
  for (int d = 0; d < m.model.drawableCount(); ++d) drawables.insert(m.model.drawableId(d));

  Names wanted = documentNames();
  for (const char* id : {"ParamAngleX",     "ParamAngleY",     "ParamAngleZ",     "ParamEyeLOpen",   "ParamEyeROpen",
                         "ParamEyeBallX",   "ParamEyeBallY",   "ParamBrowLForm",  "ParamBrowRForm",  "ParamMouthForm",
                         "ParamMouthOpenY", "ParamBodyAngleX", "ParamBodyAngleY", "ParamBodyAngleZ", "ParamBodyAngleZ1",
                         "Breath",          "Param",           "Param2",          "Param5",          "Param6",
                         "Param65",         "Param66",         "Param67",         "Param68",         "Param69",
                         "Param81",         "Param84",         "Param89",         "Param92",         "Param93",
                         "Param95",         "Param100",        "Param101"}) {
    wanted.parameters.insert(id);
  }
  for (const std::string& id : wanted.parameters) EXPECT_TRUE(parameters.count(id)) << "parameter " << id;
  for (const std::string& id : wanted.drawables) EXPECT_TRUE(drawables.count(id)) << "drawable " << id;
  // The limb rules list every drawable: whole-body operations move them all.
  const JSONValue limbs = kw::parseJSON(text("pet-body/pet-limbs.json"));
  EXPECT_EQ(limbs.find("meshes")->dictionary().size(), drawables.size());
}

TEST(ShippedModel, LimbActionsAndTheDragPoseMoveTheirMeshes) {
  Loaded m;
  const std::string limbText = text("pet-body/pet-limbs.json");
  std::unique_ptr<KWLimbMeshRules, void (*)(KWLimbMeshRules*)> rules(kw_limb_mesh_rules_create(limbText.c_str()),
                                                                     &kw_limb_mesh_rules_destroy);
  ASSERT_NE(rules, nullptr);
  std::vector<KWFaceMesh> records = m.records();
  ASSERT_EQ(kw_limb_mesh_validate(rules.get(), records.data(), records.size()), 1);

  Stage stage(kPresentation);
  std::vector<std::pair<std::string, Pose>> poses;
  for (const auto& [name, list] : rules->operations) {
    poses.emplace_back(name, name == "drag" ? stage.dragHeld() : stage.actionPeak(name));
  }
  ASSERT_GE(poses.size(), 9u);
  for (const auto& [name, pose] : poses) {
    m.model.updateModel();
    records = m.records();
    std::vector<std::vector<float>> before;
    for (const KWFaceMesh& r : records) before.emplace_back(r.vertices, r.vertices + r.count);
    std::vector<KWLimbChannel> channels;
    for (const auto& [channel, value] : pose.limbs->channels) channels.push_back({channel.c_str(), value});
    ASSERT_EQ(pose.limbs->name, name);
    EXPECT_EQ(
        kw_limb_mesh_apply(rules.get(), records.data(), records.size(), name.c_str(), channels.data(), channels.size()),
        1)
        << name;
    // Each operation moves the meshes it works on.
    std::set<std::string> moved;
    for (std::size_t d = 0; d < records.size(); ++d) {
      if (records[d].changed) moved.insert(records[d].id);
    }
    for (const kw::mesh::LimbOperation& op : rules->operations.at(name)) {
      const std::string& kind = op.text.at("op");
      std::string target;
      if (kind == "arm" || kind == "shoulder") target = rules->arms.at(op.text.at("side")).text.at("upper");
      if (kind == "collar") target = rules->shirt;
      if (kind == "leg" || kind == "shoe") target = op.text.at("side") == "L" ? rules->legs[0] : rules->legs[1];
      if (kind == "tiptoe" || kind == "sink" || kind == "swing" || kind == "squash" || kind == "move" ||
          kind == "toeStep") {
        target = "Head";
      }
      if (!target.empty()) {
        EXPECT_TRUE(moved.count(target)) << name << ": " << kind << " leaves " << target;
      }
    }
  }
}

// Frames with no time step are a pure function of what is staged, so one
// stage can compare poses against the neutral one.
struct Pixels {
  Stage stage{kPresentation};
  std::vector<std::uint8_t> neutral = draw({});
  std::vector<std::uint8_t> draw(const Pose& pose) { return stage.draw(pose, 200, 300, 1, 0); }
  int changed(const Pose& pose) {
    const std::vector<std::uint8_t> image = draw(pose);
    int n = 0;
    for (std::size_t i = 0; i < image.size(); i += 4) {
      n += std::memcmp(&image[i], &neutral[i], 4) != 0 ? 1 : 0;
    }
    return n;
  }
};

TEST(ShippedModel, EveryParameterChangesThePicture) {
  Pixels p;
  struct Range {
    const char* id;
    std::vector<double> values;
    bool post;
  };
  const std::vector<Range> ranges = {
      {"ParamAngleX", {-30, 30}, false},
      {"ParamAngleY", {-30, 30}, false},
      {"ParamAngleZ", {-30, 30}, false},
      {"ParamEyeLOpen", {0}, false},
      {"ParamEyeROpen", {0}, false},
      {"ParamEyeBallX", {-1, 1}, false},
      {"ParamEyeBallY", {-1, 1}, false},
      {"ParamBrowLForm", {-1, 1}, false},
      {"ParamBrowRForm", {-1, 1}, false},
      {"ParamMouthForm", {-1, 1}, false},
      {"ParamMouthOpenY", {1}, false},
      {"ParamMouthPout", {1}, false},
      {"ParamBodyAngleX", {-10, 10}, true},
      {"ParamBodyAngleY", {-10, 10}, true},
      {"ParamBodyAngleZ", {-10, 10}, true},
      {"ParamBodyAngleZ1", {-10, 10}, true},
      {"Breath", {0, 1}, false},
      {"Param", {-1, 1}, true},
      {"Param2", {-1, 1}, true},
      {"Param5", {-1, 1}, true},
      {"Param6", {-1, 1}, true},
      {"ParamHairFront", {-1, 1}, true},
      {"ParamHairSide", {-1, 1}, true},
      {"ParamHairBack", {-1, 1}, true},
  };
  for (const Range& r : ranges) {
    for (double v : r.values) {
      Pose pose;
      (r.post ? pose.post : pose.parameters)[r.id] = v;
      EXPECT_GT(p.changed(pose), 20) << r.id << " = " << v;
    }
  }
  for (const char* id : {"Param65", "Param66", "Param67", "Param68", "Param69", "Param81", "Param84", "Param89",
                         "Param92", "Param93", "Param95", "Param100", "Param101"}) {
    Pose pose;
    pose.parameters[id] = 1;
    EXPECT_GT(p.changed(pose), 20) << id;
  }
}

// The shut mouth seen as a user does: where its ink lies at the middle and
// at the two ends. A frown must bend the ends down even at the small
// negative forms the moods use, a smile up.
TEST(ShippedModel, TheMouthBendsDownForNegativeFormsAndUpForPositiveOnes) {
  Stage stage{kPresentation};
  const auto bend = [&](double form) {
    Pose pose;
    pose.parameters["ParamMouthForm"] = form;
    const std::vector<std::uint8_t> image = stage.draw(pose, 400, 600, 1, 0);
    // Mean row of the dark ink in each column of the mouth's box.
    std::vector<double> rows;
    for (int x = 160; x < 240; ++x) {
      double sum = 0, n = 0;
      for (int y = 225; y < 275; ++y) {
        const std::uint8_t* p = &image[(static_cast<std::size_t>(y) * 400 + x) * 4];
        if (p[3] == 255 && p[0] < 120 && p[1] < 90) {
          sum += y;
          ++n;
        }
      }
      if (n > 0) rows.push_back(sum / n);
    }
    if (rows.size() < 12) return 0.0;
    const double ends = (rows[1] + rows[2] + rows[rows.size() - 2] + rows[rows.size() - 3]) / 4;
    return ends - rows[rows.size() / 2];  // positive: the ends below the middle
  };
  for (double form : {-1.0, -0.5, -0.35}) EXPECT_GT(bend(form), 1.5) << form;
  for (double form : {0.5, 1.0}) EXPECT_LT(bend(form), -1.5) << form;
}

TEST(ShippedModel, EveryReshapeStickerAndActionChangesThePicture) {
  Pixels p;
  for (std::string_view key : petReshapeKeys()) {
    Pose pose;
    pose.reshapes[std::string(key)] = key.find("brow") == 0 && key.find("Flat") == std::string_view::npos ? 0.2 : 1;
    EXPECT_GT(p.changed(pose), 20) << key;
  }
  for (std::string_view name : petMeshStickerNames()) {
    Pose pose;
    pose.stickers[std::string(name)] = 1;
    EXPECT_GT(p.changed(pose), 100) << name;
  }
  for (const auto& [name, action] : p.stage.limbs().rules().actions) {
    EXPECT_GT(p.changed(p.stage.actionPeak(name)), 50) << name;
  }
  EXPECT_GT(p.changed(p.stage.dragHeld()), 50);
}

// The character as it is really drawn (masks, multiply and screen colours,
// every blend mode, minified textures) gives the same bytes on every
// instruction set, at both scales the view uses.
TEST(ShippedModel, DrawsTheSameBytesOnEveryInstructionSet) {
  using kw::render::RasterPath;
  if (!kw::render::rasterPathAvailable(RasterPath::avx2)) GTEST_SKIP() << "only one path on this processor";
  Stage stage{kPresentation};
  std::vector<Pose> poses(3);
  poses[1].parameters = {{"Param69", 1}, {"Param93", 1}, {"Param100", 1}, {"ParamMouthOpenY", 1}};
  for (std::string_view name : petMeshStickerNames()) poses[1].stickers[std::string(name)] = 1;
  poses[2] = stage.dragHeld();
  for (const auto& [name, action] : stage.limbs().rules().actions) {
    poses.push_back(stage.actionPeak(name));
    break;
  }
  for (const double scale : {1.0, 0.5}) {
    for (std::size_t i = 0; i < poses.size(); ++i) {
      kw::render::setRasterPath(RasterPath::baseline);
      const std::vector<std::uint8_t> baseline = stage.draw(poses[i], 400, 600, scale, 0);
      kw::render::setRasterPath(RasterPath::avx2);
      const std::vector<std::uint8_t> avx2 = stage.draw(poses[i], 400, 600, scale, 0);
      kw::render::setRasterPath(RasterPath::automatic);
      EXPECT_TRUE(baseline == avx2) << "pose " << i << " at scale " << scale;
    }
  }
}

// Two poses mixed: every value of either, missing ones counted as 0; the
// limbs of the nearer one.
Pose mixed(const Pose& a, const Pose& b, double f) {
  Pose out = f < 0.5 ? a : b;
  const auto mix = [&](const std::map<std::string, double>& x, const std::map<std::string, double>& y,
                       std::map<std::string, double>& into) {
    into.clear();
    for (const auto& [key, value] : x) into[key] = value * (1 - f);
    for (const auto& [key, value] : y) into[key] += value * f;
  };
  mix(a.parameters, b.parameters, out.parameters);
  mix(a.post, b.post, out.post);
  mix(a.reshapes, b.reshapes, out.reshapes);
  mix(a.stickers, b.stickers, out.stickers);
  return out;
}

// Drawing only what changed gives every frame the bytes a whole redraw
// gives it, over a long run through moods, stickers, limb actions, the
// drag, blinks, the fade of going away, holds where nothing moves or only
// the physics settles, a change of scale and a change of size.
TEST(ShippedModel, DamagedFramesMatchWholeRedraws) {
  Stage damaged{kPresentation};
  Stage whole{kPresentation};
  kw_rig_set_damage_tracking(whole.rig(), false);
  std::vector<Pose> keys;
  for (const char* mood : {"neutral", "warm", "playful", "tired", "surprised", "annoyed"}) keys.push_back(damaged.mood(mood));
  Pose stickers;
  for (std::string_view name : petMeshStickerNames()) stickers.stickers[std::string(name)] = 1;
  stickers.parameters = {{"Param69", 1}, {"Param93", 1}, {"Param100", 1}, {"ParamMouthOpenY", 1}};
  keys.push_back(stickers);
  keys.push_back(damaged.dragHeld());
  for (const auto& [name, action] : damaged.limbs().rules().actions) keys.push_back(damaged.actionPeak(name));
  // Away: the whole character fades.
  Pose away;
  away.parameters = {{"Param101", 1}};
  keys.push_back(away);
  keys.push_back(Pose{});

  int frames = 0, partial = 0, still = 0;
  for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
    const int width = k < keys.size() / 2 ? 400 : 300;
    const double scale = k % 3 == 2 ? 0.6 : 1.0;
    for (int i = 0; i < 40; ++i) {
      Pose pose = mixed(keys[k], keys[k + 1], std::min(1.0, i / 16.0));
      // A blink now and then: two small changes alone.
      if (i == 30 || i == 31) pose.parameters["ParamEyeLOpen"] = pose.parameters["ParamEyeROpen"] = 0;
      const std::vector<std::uint8_t> expected = whole.draw(pose, width, 500, scale, 0);
      const std::vector<std::uint8_t> actual = damaged.draw(pose, width, 500, scale, 0);
      ASSERT_TRUE(expected == actual) << "key " << k << ", frame " << i;
      std::int32_t x0, y0, x1, y1;
      kw_rig_damage_rect(damaged.rig(), &x0, &y0, &x1, &y1);
      ++frames;
      if (x0 >= x1 || y0 >= y1) {
        ++still;
      } else if ((x1 - x0) * (y1 - y0) < width * 500 / 2) {
        ++partial;
      }
    }
  }
  // The run has frames where nothing changed and frames where little did.
  EXPECT_GT(still, frames / 20);
  EXPECT_GT(partial, frames / 20);
}

}  // namespace
}  // namespace kw
