// The pose the character heads for, and the blend that carries it there:
// the director's idle frame most of the time, a held pose while the user
// is away or a reaction pose shows.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "character/view/PetRenderer.h"
#include "character/view/PetViewDirector.h"

namespace kw {

namespace {

// The expression stickers a held pose clears; "Param101" (away) is set by
// the pose itself and eases like the rest.
constexpr std::array<std::string_view, 8> kExpressionParameters{"Param65", "Param66", "Param67",  "Param68",
                                                                "Param69", "Param93", "Param100", "Param101"};

struct PoseObject {
  std::vector<std::pair<std::string, double>> entries;
  double headX = 0, headY = 0, headZ = 0;
  std::optional<double> transitionMs;
};

// Reads a pose object as the presence table defines it: entries without a
// string id and a number value are skipped (and all of them dropped when
// one is not an object); a head target with a member that is not a number
// counts as missing.
PoseObject readPose(const JSONValue& pose) {
  PoseObject out;
  if (const JSONValue* entries = pose.find("entries"); entries != nullptr && entries->isArray()) {
    bool objects = true;
    for (const JSONValue& entry : entries->values()) objects = objects && entry.isObject();
    if (objects) {
      for (const JSONValue& entry : entries->values()) {
        const JSONValue* id = entry.find("id");
        const JSONValue* value = entry.find("value");
        if (id == nullptr || !id->isString() || value == nullptr || !value->isNumber()) continue;
        out.entries.emplace_back(id->text(), *value->number());
      }
    }
  }
  if (const JSONValue* head = pose.find("headTarget"); head != nullptr && head->isObject()) {
    bool numbers = true;
    for (const auto& [key, value] : head->dictionary()) numbers = numbers && value.isNumber();
    if (numbers) {
      out.headX = head->number("x", 0);
      out.headY = head->number("y", 0);
      out.headZ = head->number("z", 0);
    }
  }
  if (const JSONValue* ms = pose.find("transitionMs"); ms != nullptr && ms->isNumber()) out.transitionMs = ms->number();
  return out;
}

float valueOr(const PetParameterMap& map, const std::string& id, float fallback) {
  auto it = map.find(id);
  return it == map.end() ? fallback : it->second;
}

}  // namespace

double PetRenderer::moodEyeOffset(const std::string& mood) {
  static const std::map<std::string, double> offsets{
      {"warm", 0.06},    {"content", 0.06},  {"affectionate", 0.06}, {"curious", 0.11},
      {"playful", 0.11}, {"excited", 0.11},  {"menacing", 0.11},     {"guarded", -0.11},
      {"proud", -0.11},  {"anxious", 0.01},  {"melancholy", 0.01},   {"clingy", 0.01},
      {"whining", 0.01}, {"sulking", -0.01}, {"hurt", -0.01},        {"angry", -0.01}};
  auto it = offsets.find(mood);
  return it == offsets.end() ? -0.09 : it->second;
}

double PetRenderer::intensityFactor(const std::string& intensity) {
  if (intensity == "soft") return 0.25;
  if (intensity == "strong") return 1.6;
  if (intensity == "vivid") return 2.2;
  return 1;
}

double PetRenderer::intensityBreath(const std::string& intensity) {
  if (intensity == "soft") return 0.08;
  if (intensity == "strong") return 0.28;
  if (intensity == "vivid") return 0.42;
  return 0.16;
}

bool PetRenderer::reactionPoseShowing() const {
  return motionEnabled_ && !requestedSpeechMood_ && reactionPose_.has_value();
}

void PetRenderer::setMood(const std::string& mood, const std::string& intensity) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!idleDirector_) return;
  idleDirector_->setMood(mood, intensity, true);
  mood_ = idleDirector_->mood();
  intensity_ = idleDirector_->intensity();
  behaviorMood_ = mood_;
  if (motionEnabled_ && requestedSpeechMood_) idleDirector_->setMood(*requestedSpeechMood_, intensity_, false);
  relinkSpeechMood();
  updatePose();
}

PetParameterMap PetRenderer::idleParameters() const {
  PetParameterMap parameters;
  if (idleOverrideForTesting_) {
    PetViewDirector::overrideParameters(*idleOverrideForTesting_, facesLeft_, parameters);
  } else if (idleDirector_) {
    idleDirector_->idleParameters(facesLeft_, parameters);
  } else {
    PetViewDirector::restParameters(parameters);
  }
  return parameters;
}

void PetRenderer::updatePose() {
  if (!userAway_ && !reactionPoseShowing()) {
    targetParameters_ = idleParameters();
    if (poseOverride_) {
      poseFrom_ = currentParameters_;
      poseElapsed_ = 0;
      poseDuration_ = 0.22f;
      returningToIdle_ = true;
    }
    poseOverride_ = false;
    return;
  }

  const PoseObject pose = readPose(reactionPoseShowing() ? *reactionPose_ : JSONValue(JSONValue::Object{}));
  const double eyes = std::clamp(moodEyeOffset(mood_) * intensityFactor(intensity_) + 0.89, 0.3, 1.0);
  PetParameterMap target;
  target["ParamEyeLOpen"] = static_cast<float>(eyes);
  target["ParamEyeROpen"] = static_cast<float>(eyes);
  target["Breath"] = static_cast<float>(intensityBreath(intensity_));
  for (const auto& [id, value] : pose.entries) {
    if (id != "ParamMouthOpenY") target[id] = static_cast<float>(value);
  }
  target["ParamAngleX"] = static_cast<float>(pose.headX);
  target["ParamAngleY"] = static_cast<float>(std::min(pose.headY, 0.8));
  target["ParamAngleZ"] = static_cast<float>(pose.headZ);

  // Held poses are authored facing right.
  const float side = facesLeft_ ? -1.0f : 1.0f;
  target["ParamAngleX"] = std::clamp(side * (target["ParamAngleX"] + 6), -30.0f, 30.0f);
  target["ParamEyeBallX"] = std::clamp(side * (valueOr(target, "ParamEyeBallX", 0) + 0.3f), -1.0f, 1.0f);
  target["ParamAngleZ"] *= side;
  target["ParamBodyAngleZ1"] *= side;

  for (std::string_view id : kExpressionParameters) target[std::string(id)] = 0;

  poseFrom_ = currentParameters_;
  poseElapsed_ = 0;
  poseDuration_ = pose.transitionMs ? static_cast<float>(*pose.transitionMs / 1000) : 0.22f;
  target["Param101"] = userAway_ ? 1.0f : 0.0f;
  if (userAway_) {
    for (const char* id : {"ParamEyeLOpen", "ParamEyeROpen", "ParamMouthForm", "ParamMouthOpenY", "ParamAngleX",
                           "ParamAngleZ", "ParamEyeBallX", "ParamEyeBallY"}) {
      target[id] = 0;
    }
    target["ParamAngleY"] = -18;
    poseDuration_ = 0.6f;
  } else if (auto shown = currentParameters_.find("ParamEyeLOpen");
             shown != currentParameters_.end() && shown->second == 0) {
    // From shut eyes the pose opens them slowly.
    poseDuration_ = 0.6f;
  }
  if (behaviorReduceMotion()) poseDuration_ = 0.001f;
  poseOverride_ = true;
  returningToIdle_ = false;
  targetParameters_ = std::move(target);
}

double PetRenderer::blendStep(double dt) {
  if (!poseOverride_) targetParameters_ = idleParameters();
  poseElapsed_ += static_cast<float>(dt);
  const float p = std::min(poseElapsed_ / std::max(poseDuration_, 0.001f), 1.0f);
  const float eased = 1 - (1 - p) * (1 - p) * (1 - p);
  if (!poseOverride_ && !returningToIdle_) {
    currentParameters_ = targetParameters_;
    return eased;
  }
  const bool holding = poseOverride_ && !returningToIdle_;
  auto blend = [&](const std::string& id) {
    const float to = valueOr(targetParameters_, id, 0);
    if (holding && id != "Param101" &&
        std::find(kExpressionParameters.begin(), kExpressionParameters.end(), id) != kExpressionParameters.end()) {
      currentParameters_[id] = to;
      return;
    }
    const float from = valueOr(poseFrom_, id, to);
    currentParameters_[id] = from + (to - from) * eased;
  };
  std::vector<std::string> ids;
  ids.reserve(currentParameters_.size() + targetParameters_.size());
  for (const auto& [id, value] : currentParameters_) ids.push_back(id);
  for (const auto& [id, value] : targetParameters_) {
    if (!currentParameters_.count(id)) ids.push_back(id);
  }
  for (const std::string& id : ids) blend(id);
  if (p >= 1) returningToIdle_ = false;
  return eased;
}

}  // namespace kw
