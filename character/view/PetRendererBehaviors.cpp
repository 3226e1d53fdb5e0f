// The view's own behaviours laid over the director's idle frame: timed
// beats, reaction poses, the doze, and the blends the control inputs start.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "character/view/PetRenderer.h"
#include "character/view/PetViewDirector.h"

namespace kw {

namespace {

using Curves = PetRendererCurves;
constexpr double kPi = std::numbers::pi;

JSONValue poseObject(double x, double y, double z, double transitionMs,
                     std::initializer_list<std::pair<const char*, double>> entries) {
  JSONValue::Array list;
  for (const auto& [id, value] : entries) list.push_back(JSONValue::object({{"id", id}, {"value", value}}));
  return JSONValue::object({{"headTarget", JSONValue::object({{"x", x}, {"y", y}, {"z", z}})},
                            {"transitionMs", transitionMs},
                            {"entries", JSONValue(std::move(list))}});
}

}  // namespace

const std::map<std::string, double>& PetRenderer::beatDurations() {
  static const std::map<std::string, double> durations{
      {"star", 0.55}, {"star_trail", 0.55},          {"squint", 0.6}, {"blank", 0.6},        {"anger", 0.7},
      {"doze", 6.6},  {"doze_interrupt", 6.6 - 4.4}, {"hmph", 0.6},   {"coax_glance", 0.35}, {"coax_nod", 0.3}};
  return durations;
}

double PetRenderer::behaviorClock() const { return clock_.uptimeSeconds(); }
bool PetRenderer::behaviorReduceMotion() const { return host_.reduceMotion(); }

void PetRenderer::playBeat(const std::string& name) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!motionEnabled_) return;
  // A touch reaches the character also while the user is away: it wakes it.
  if (name == "touch") {
    NativePetExpressionInput tap;
    tap.tapped = true;
    receiveExpression(tap);
    return;
  }
  if (userAway_ && name != "wake") return;
  if (name == "star" || name == "star_trail") {
    NativePetExpressionInput star;
    star.starEvent = true;
    receiveExpression(star);
  }
  // A reaction or action of the rules wins over a beat of the same name.
  if (idleDirector_ && idleDirector_->reactsTo(name)) {
    idleDirector_->react(name, idleTime_, 1.0);
    return;
  }
  auto duration = beatDurations().find(name);
  if (duration == beatDurations().end()) return;
  if (name == "doze_interrupt") {
    interruptedDoze_ = currentDoze_;
    beats_.erase("doze");
  } else if (name == "doze") {
    currentDoze_ = PetDozePose{};
    beats_.erase("doze_interrupt");
  } else if (name == "coax_glance") {
    beats_.erase("hmph");
  }
  beats_[name] = behaviorClock();
  NativePetBodyEvent event("pet.reaction", "info", name);
  event.durationMs = duration->second * 1000;
  recordBody(std::move(event));
}

void PetRenderer::setReaction(const std::optional<std::string>& name) {
  KW_CHECK_SEQUENCE(sequence_);
  auto presence = [this](const char* pose) -> std::optional<JSONValue> {
    auto it = poses_.find(pose);
    if (it == poses_.end()) return std::nullopt;
    return it->second;
  };
  double durationMs = 0;
  reactionPose_.reset();
  if (name == "greet_back") {
    reactionPose_ =
        poseObject(1.5, -0.3, 0.5, 260, {{"ParamMouthForm", 0.7}, {"ParamBrowLForm", 0.3}, {"ParamBrowRForm", 0.3}});
    durationMs = 2400;
  } else if (name == "proud") {
    reactionPose_ = presence("proud");
    durationMs = 1400;
  } else if (name == "soften") {
    reactionPose_ = presence("warm");
    durationMs = 1400;
  } else if (name == "look_away") {
    reactionPose_ = presence("observing");
    durationMs = 1400;
  } else if (name == "slow_blink") {
    auto head = currentParameters_.find("ParamAngleY");
    const double y = head == currentParameters_.end() ? -8.0 : std::max(double(head->second) - 2, -30.0);
    reactionPose_ = poseObject(0, y, 0, 380, {{"ParamEyeLOpen", 0.15}, {"ParamEyeROpen", 0.15}});
    durationMs = 700;
  }
  if (name && reactionPose_ && motionEnabled_ && !requestedSpeechMood_ && !userAway_) {
    NativePetBodyEvent event("pet.reaction", "info", *name);
    event.durationMs = durationMs;
    recordBody(std::move(event));
  }
  updatePose();
  updateFrameBudget();
  if (name == "slow_blink" && !userAway_ && !behaviorReduceMotion()) poseDuration_ = 0.38f;
}

void PetRenderer::clearBehaviors() {
  if (idleDirector_) idleDirector_->cancelInteractions();
  const double inward = facesLeft_ ? -1 : 1;
  behaviorInward_ = PetBehaviorValue{inward, inward, 0, 0.35, false};
  beats_.clear();
  thinkingSince_.reset();
  ponderingSince_.reset();
  thinkingBlend_ = PetBehaviorValue{0, 0, 0, 0.35, true};
  placement_.reset();
  placementValues_.clear();
  coaxTurn_.reset();
  coaxBlend_ = PetBehaviorValue{0, 0, 0, 0.35, true};
  if (limbActions_) dragLimbs_.emplace(limbActions_->rules().drag);
  dragLimbValues_.reset();
  pendingPlacement_.reset();
  placementAfterRelease_ = 0;
  dragging_ = false;
  dragOrigin_.reset();
  dragSampleTime_.reset();
  dragVelocity_ = {};
  dragOffset_ = {};
  dragSpringVelocity_ = {};
  dragBodyOffset_ = 0;
  dragBodyVelocity_ = 0;
  currentDoze_ = PetDozePose{};
  interruptedDoze_ = PetDozePose{};
  behaviorParameters_.clear();
  behaviorPostParameters_.clear();
  behaviorLastTime_.reset();
}

void PetRenderer::updateBehaviors() {
  const double now = behaviorClock();
  const bool reduced = behaviorReduceMotion();
  const double dt = std::max(now - behaviorLastTime_.value_or(now), 0.0);
  behaviorLastTime_ = now;

  if (pendingPlacement_ && now >= placementAfterRelease_) setPlacement(pendingPlacement_);

  for (auto it = beats_.begin(); it != beats_.end();) {
    auto duration = beatDurations().find(it->first);
    if (duration != beatDurations().end() && now - it->second < duration->second) {
      ++it;
    } else {
      it = beats_.erase(it);
    }
  }
  if (thinkingSince_ && now - *thinkingSince_ >= 25) {
    thinkingSince_.reset();
    thinkingBlend_.set(0, behaviorClock(), 0.4);
  }
  behaviorParameters_.clear();
  behaviorPostParameters_.clear();
  if (!motionEnabled_) return;

  auto add = [this](const char* key, double v) { behaviorParameters_[key] += v; };
  auto eyes = [this](double factor) {
    for (const char* key : {"ParamEyeLOpen", "ParamEyeROpen"}) {
      auto [it, inserted] = behaviorParameters_.try_emplace(key, 1.0);
      it->second *= factor;
    }
  };
  auto sticker = [this](const char* key, double v) {
    auto [it, inserted] = behaviorParameters_.try_emplace(key, 0.0);
    it->second = std::max(it->second, v);
  };
  auto addDoze = [&] {
    add("ParamAngleX", currentDoze_.x);
    add("ParamAngleY", currentDoze_.y);
    add("ParamAngleZ", currentDoze_.z);
  };

  behaviorInward_.set(facesLeft_ ? -1 : 1, now, 0.35);
  const double inward = behaviorInward_.value(now, reduced);

  if (!userAway_) {
    const double think = thinkingBlend_.value(now, reduced);
    add("ParamAngleY", 7 * think);
    add("ParamAngleZ", 9 * inward * think);
    if (ponderingSince_ && !reduced) {
      const double u = now - *ponderingSince_ - 1;
      if (u >= 0) {
        add("ParamAngleZ", 2.5 * std::sin(2 * kPi * u / 3.2) * think * Curves::easeSmooth(std::min(u / 0.4, 1.0)));
      }
    }
    if (think == 0 && !thinkingSince_) ponderingSince_.reset();

    for (const auto& [key, behaviour] : placementValues_) {
      const double v = behaviour.value(now, reduced);
      if (key == "eyeLoss") {
        eyes(1 - v);
      } else if (key.starts_with("ParamBody")) {
        if (v != 0) behaviorPostParameters_[key] = v;
      } else {
        behaviorParameters_[key] += v;
      }
    }

    const double coax = coaxBlend_.value(now, reduced);
    add("ParamAngleX", -26 * inward * coax);
    add("ParamAngleY", coax * (behaviorMood_ == "hurt" ? -6 : 5));
    if (coax != 0) behaviorPostParameters_["ParamBodyAngleX"] = -8 * inward * coax;

    updateDrag(now, std::min(dt, 0.08), reduced);
    add("ParamAngleX", dragOffset_[0]);
    add("ParamAngleY", dragOffset_[1]);
    add("ParamAngleZ", dragOffset_[2]);
    if (dragBodyOffset_ != 0) behaviorPostParameters_["ParamBodyAngleZ1"] += dragBodyOffset_;
  }

  if (!beatRunning("doze") && !beatRunning("doze_interrupt")) currentDoze_ = PetDozePose{};
  if (userAway_) return;

  for (const auto& [name, start] : beats_) {
    const double e = std::max(now - start, 0.0);
    if (name == "star" || name == "star_trail") {
      const double b = Curves::bell(e, 0.12, 0.55);
      const double glint = Curves::clampUnit(2 * e);
      sticker("Param81", 1);
      sticker("Param89", 0.4 * glint * glint);
      if (name == "star_trail") sticker("Param92", 1);
      eyes(1 + 0.1 * b);
      if (!reduced) add("ParamAngleY", 4 * b);
    } else if (name == "squint") {
      sticker("Param66", 1);
      if (!reduced) {
        add("ParamAngleY", -4 * Curves::riseAndFall(e, 0.1, 0.5));
        const double l = Curves::clampUnit(e / 0.45);
        add("ParamAngleX", 5 * std::sin(4 * kPi * l) * (1 - Curves::easeSmooth(l)));
      }
    } else if (name == "blank") {
      sticker("Param67", 1);
      if (!reduced) {
        const double r = Curves::riseAndFall(e, 0.08, 0.58 - 0.08);
        add("ParamAngleY", 6 * r);
        add("ParamAngleZ", -3 * inward * r);
      }
    } else if (name == "anger") {
      sticker("Param69", 1);
      if (!reduced) add("ParamAngleZ", -5 * inward * Curves::riseAndFall(e, 0.1, 0.4));
    } else if (name == "doze") {
      currentDoze_ = Curves::dozePose(e);
      eyes(currentDoze_.eyes);
      if (e >= 4.4 && e < 5.0) sticker("Param67", 1);
      if (!reduced) addDoze();
    } else if (name == "doze_interrupt") {
      currentDoze_ = Curves::dozeRecovery(e, interruptedDoze_);
      eyes(currentDoze_.eyes);
      if (e < 0.6) sticker("Param67", 1);
      if (!reduced) addDoze();
    } else if (name == "hmph") {
      eyes(0);
    } else if (name == "coax_glance") {
      add("ParamEyeBallX", 0.6 * inward * Curves::riseAndFall(e, 0.07, 0.35 - 0.07));
    } else if (name == "coax_nod") {
      if (!reduced) add("ParamAngleY", -4 * Curves::riseAndFall(e, 0.15, 0.15));
    }
  }
}

PetParameterMap PetRenderer::composedBehavior(const PetParameterMap& base) const {
  PetParameterMap result;
  composeBehavior(base, result);
  return result;
}

void PetRenderer::composeBehavior(const PetParameterMap& base, PetParameterMap& into) const {
  into = base;
  for (const auto& [id, value] : behaviorParameters_) {
    const float v = static_cast<float>(value);
    if (id == "ParamEyeLOpen" || id == "ParamEyeROpen") {
      auto it = base.find(id);
      into[id] = std::min((it == base.end() ? 1.0f : it->second) * v, 1.0f);
    } else if (id.starts_with("ParamAngle") || id == "ParamMouthForm" || id == "ParamEyeBallX") {
      into[id] += v;
    } else {
      auto [it, inserted] = into.try_emplace(id, 0.0f);
      it->second = std::max(it->second, v);
    }
  }
}

void PetRenderer::cacheBehavior(const PetParameterMap& base) {
  BehaviorFrame& f = behaviorFrame_;
  f.cached = true;
  f.beats.clear();
  for (const auto& [name, start] : beats_) f.beats.push_back(name);
  if (idleDirector_) {
    for (std::string& name : idleDirector_->runningReactions()) f.beats.push_back(std::move(name));
  }
  std::sort(f.beats.begin(), f.beats.end());
  f.thinking = thinkingSince_.has_value();
  f.placement = placement_;
  f.coaxTurn = coaxTurn_;
  f.dragging = dragging_;
  f.dragOffset = dragOffset_;
  f.dragBodyOffset = dragBodyOffset_;
  f.parameters = behaviorParameters_;
  f.postParameters = behaviorPostParameters_;
  composeBehavior(base, f.composed);
}

JSONValue PetRenderer::cachedBehavior() const {
  const BehaviorFrame& f = behaviorFrame_;
  if (!f.cached) return JSONValue(JSONValue::Object{});
  JSONValue::Array beats(f.beats.begin(), f.beats.end());
  JSONValue::Object parameters(f.parameters.begin(), f.parameters.end());
  JSONValue::Object postParameters(f.postParameters.begin(), f.postParameters.end());
  JSONValue::Object composed;
  for (const auto& [id, value] : f.composed) composed.emplace(id, static_cast<double>(value));
  return JSONValue::object({
      {"beats", JSONValue(std::move(beats))},
      {"thinking", f.thinking},
      {"placement", f.placement ? JSONValue(*f.placement) : JSONValue()},
      {"coaxTurn", f.coaxTurn ? JSONValue(*f.coaxTurn) : JSONValue()},
      {"dragging", f.dragging},
      {"dragOffset",
       JSONValue::object(
           {{"x", f.dragOffset[0]}, {"y", f.dragOffset[1]}, {"z", f.dragOffset[2]}, {"bodyZ", f.dragBodyOffset}})},
      {"parameters", JSONValue(std::move(parameters))},
      {"postParameters", JSONValue(std::move(postParameters))},
      {"composedCoreParams", JSONValue(std::move(composed))},
  });
}

}  // namespace kw
