#include "tools/brannock/BrannockStage.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "character/behaviour/PetMeshRules.h"
#include "support/json/JSON.h"

namespace kw::brannock {

namespace {

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Stage::Stage(const std::string& presentation) {
  const std::filesystem::path root(presentation);
  char message[1024] = {};
  const std::string settings = (root / "models/tolvar/tolvar.rig.json").string();
  rig_ = kw_rig_create(settings.c_str(), (root / "rig-shaders").string().c_str(), nullptr, message, sizeof message);
  if (rig_ == nullptr) throw std::runtime_error(message);
  const std::string limbText = readText(root / "pet-body/pet-limbs.json");
  limbs_.emplace(limbText);
  if (kw_rig_set_limb_mesh_rules(rig_, limbText.c_str()) != 1) throw std::runtime_error("Invalid limb mesh rules");
  body_ = parseJSON(readText(root / "pet-body/pet-body.json"));
  PetMeshRules mesh;
  mesh.reshapes = PetReshapeRules::decode(*body_.find("reshapes"), "reshapes");
  mesh.meshStickers = PetMeshStickerRules::decode(*body_.find("meshStickers"), "meshStickers");
  if (!kw_rig_set_face_mesh_rules(rig_, mesh.json().c_str())) throw std::runtime_error("Invalid face mesh rules");
  kw_rig_set_idle_director(rig_, true);
}

Stage::~Stage() { kw_rig_destroy(rig_); }

std::vector<std::uint8_t> Stage::draw(const Pose& pose, int width, int height, double scale, double settle) {
  const int frames = std::max(1, static_cast<int>(std::lround(settle * 60)));
  for (int f = 0; f < frames; ++f) {
    std::vector<KWLimbChannel> channels;
    if (pose.limbs) {
      for (const auto& [name, value] : pose.limbs->channels) channels.push_back({name.c_str(), value});
    }
    kw_rig_set_limb_mesh_frame(rig_, pose.limbs ? pose.limbs->name.c_str() : nullptr, channels.data(), channels.size());
    if (pose.limbs) {
      for (const auto& [id, v] : pose.limbs->pre) kw_rig_add_limb_parameter(rig_, id.c_str(), false, v);
      for (const auto& [id, v] : pose.limbs->post) kw_rig_add_limb_parameter(rig_, id.c_str(), true, v);
    }
    kw_rig_set_idle_director(rig_, true);
    kw_rig_clear_parameters(rig_);
    double reshapes[15] = {}, stickers[5] = {};
    for (std::size_t i = 0; i < 15; ++i) {
      const auto it = pose.reshapes.find(std::string(petReshapeKeys()[i]));
      if (it != pose.reshapes.end()) reshapes[i] = it->second;
    }
    for (std::size_t i = 0; i < 5; ++i) {
      const auto it = pose.stickers.find(std::string(petMeshStickerNames()[i]));
      if (it != pose.stickers.end()) stickers[i] = it->second;
    }
    kw_rig_set_face_mesh_frame(rig_, reshapes, stickers);
    kw_rig_set_parameter(rig_, "ParamEyeLOpen", 1);
    kw_rig_set_parameter(rig_, "ParamEyeROpen", 1);
    kw_rig_set_parameter(rig_, "Breath", 0.3f);
    for (const auto& [id, v] : pose.parameters) kw_rig_set_parameter(rig_, id.c_str(), static_cast<float>(v));
    for (const auto& [id, v] : pose.post) kw_rig_set_post_parameter(rig_, id.c_str(), static_cast<float>(v));
    if (!kw_rig_frame_offscreen(rig_, width, height, 1.0f / 60, static_cast<float>(scale))) {
      throw std::runtime_error("the frame could not be drawn");
    }
  }
  std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  kw_rig_copy_rgba(rig_, bottomUp.data(), bottomUp.size());
  std::vector<std::uint8_t> rows(bottomUp.size());
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * stride), stride,
                rows.begin() + static_cast<std::ptrdiff_t>(y * stride));
  }
  return rows;
}

Pose Stage::mood(const std::string& name) const {
  Pose p;
  const JSONValue* face = body_.find("faces") == nullptr ? nullptr : body_.find("faces")->find(name);
  if (face != nullptr) {
    const double eyes = std::clamp(face->number("eyes", 1), 0.0, 1.0);
    p.parameters["ParamEyeLOpen"] = eyes;
    p.parameters["ParamEyeROpen"] = eyes;
    p.parameters["ParamBrowLForm"] = face->number("brow", 0);
    p.parameters["ParamBrowRForm"] = face->number("brow", 0);
    p.parameters["ParamMouthForm"] = face->number("mouth", 0);
    p.parameters["ParamMouthOpenY"] = face->number("open", 0);
    p.parameters["Param93"] = face->number("blush", 0);
    p.parameters["Param100"] = face->number("tear", 0);
    p.parameters["ParamEyeBallY"] = face->number("eyeY", 0);
    const double shimmer = face->number("shimmer", 0);
    p.post["Param"] = shimmer;
    p.post["Param2"] = shimmer;
  }
  const JSONValue* reshapes = body_.find("reshapes");
  const JSONValue* moods = reshapes == nullptr ? nullptr : reshapes->find("moods");
  const JSONValue* mood = moods == nullptr ? nullptr : moods->find(name);
  if (mood != nullptr) {
    for (const auto& [key, value] : mood->dictionary()) p.reshapes[key] = value.number().value_or(0);
  }
  return p;
}

std::vector<std::string> Stage::moodNames() const {
  std::vector<std::string> names;
  const JSONValue* moods = body_.find("moods");
  if (moods == nullptr || moods->array() == nullptr) return names;
  for (const JSONValue& entry : *moods->array()) {
    const JSONValue* first = entry.array() != nullptr && !entry.array()->empty() ? &entry.array()->front() : nullptr;
    if (first != nullptr && first->string()) names.push_back(*first->string());
  }
  return names;
}

Pose Stage::actionPeak(const std::string& action) const {
  const auto found = limbs_->rules().actions.find(action);
  if (found == limbs_->rules().actions.end()) throw std::runtime_error("no limb action " + action);
  const double duration = found->second.duration;
  Pose best;
  double strongest = -1;
  for (int i = 0; i <= 60; ++i) {
    const double t = duration * i / 60;
    const std::optional<PetLimbPose> pose = limbs_->evaluate(action, t);
    if (!pose) continue;
    double size = 0;
    for (const auto& [name, value] : pose->channels) {
      if (name != "sx" && name != "sy" && name != "selected") size += std::fabs(value);
    }
    if (size > strongest) {
      strongest = size;
      best.limbs = pose;
    }
  }
  return best;
}

Pose Stage::dragHeld() const {
  Pose p;
  p.limbs = limbs_->rules().drag.pose(std::map<std::string, double>{
      {"held", 1}, {"swing", 6}, {"lag", 0.5}, {"lift", 12}, {"compression", 0}, {"rebound", 0}});
  return p;
}

}  // namespace kw::brannock
