// The frame timer, the frame rate and one frame of the character view.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "character/view/PetRenderer.h"
#include "character/view/PetViewDirector.h"
#include "support/base/Numeric.h"

namespace kw {

namespace {

// A stall (a sleep, a blocked main thread) never moves the character more
// than one long frame.
constexpr double kLongestStep = 0.08;
// The pointer crosses the character at least this fast (points per second)
// to count as a quick pass.
constexpr double kQuickPointer = 1200;
// Coax and drag offsets count as still below this.
constexpr double kSettled = 0.0001;
// The head may not tip further up than this while a reaction pose shows.
constexpr float kReactionHeadCap = 0.8f;

bool contains(const NativeRect& rect, const NativePoint& point) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

}  // namespace

void PetRenderer::stopTimer() {
  if (timer_ != 0) {
    executor_.cancelTimer(timer_);
    timer_ = 0;
  }
}

void PetRenderer::startTimer() {
  KW_CHECK_SEQUENCE(sequence_);
  stopTimer();
  if (!active_ || renderer_ == nullptr) return;
  lastTime_ = clock_.uptimeSeconds();
  if (externalFrameTimer_) return;
  tickInterval_ = std::chrono::duration_cast<Clock::Duration>(std::chrono::seconds(1)) / std::max(fps_, 1);
  nextTick_ = executor_.now() + tickInterval_;
  scheduleTick();
}

void PetRenderer::scheduleTick() {
  timer_ = executor_.postAt(nextTick_, [this, current = liveness_.token()] {
    if (!current) return;
    timer_ = 0;
    // The next tick keeps the timer's own rhythm; ticks a stall made us miss
    // are skipped, not run in a burst.
    const Clock::TimePoint now = executor_.now();
    nextTick_ += tickInterval_;
    if (nextTick_ <= now) nextTick_ += ((now - nextTick_) / tickInterval_ + 1) * tickInterval_;
    scheduleTick();
    renderFrame(std::nullopt, false);
  });
}

void PetRenderer::updateFrameBudget() {
  if (!adaptive_) return;
  const int base = userAway_ || beatRunning("doze") ? 15 : 30;
  bool busy = idleDirector_ && idleDirector_->speechPlanPlaying();
  if (!busy) {
    busy = speechActive_ || (motionEnabled_ && (requestedSpeechMood_ || reactionPose_)) || lip_ > 0;
  }
  if (!active_) return;
  std::int64_t rate = busy || interacting_ ? 60 : base;
  if (idleDirector_) {
    const PetFrameRateRules& rules = idleDirector_->rules().frameRate;
    bool fast = speechActive_ || dragging_ || std::abs(dragBodyVelocity_) >= rules.velocity;
    for (double v : dragSpringVelocity_) fast = fast || std::abs(v) >= rules.velocity;
    const std::int64_t raised = std::max(fast ? rules.active : rules.rest, idleDirector_->renderFPS());
    if (raised > rules.rest) rate = std::max(rate, raised);
  }
  const int chosen = static_cast<int>(std::clamp<std::int64_t>(rate, 1, 1000));
  if (chosen == fps_) return;
  fps_ = chosen;
  recordBody(NativePetBodyEvent("pet.frame_rate", "debug", "fps:" + std::to_string(fps_)));
  startTimer();
}

void PetRenderer::setRenderFPS(int requested) {
  adaptive_ = false;
  const int rate = requested < 31 ? 30 : 60;
  if (rate == fps_) return;
  fps_ = rate;
  recordBody(NativePetBodyEvent("pet.frame_rate", "debug", "fps:" + std::to_string(fps_)));
  startTimer();
}

void PetRenderer::draw() { renderFrame(std::nullopt, false); }

void PetRenderer::renderFrame(std::optional<float> fixedDelta, bool offscreen) {
  KW_CHECK_SEQUENCE(sequence_);
  const NativeRect bounds = host_.bounds();
  if (renderer_ == nullptr || !idleDirector_ || !active_ || !(bounds.width > 0) || !(bounds.height > 0)) return;
  PetViewDirector& director = *idleDirector_;
  const PetBodyRules& rules = director.rules();

  // Time.
  const double now = clock_.uptimeSeconds();
  double dt = 0;
  if (fixedDelta) {
    dt = *fixedDelta;
  } else {
    dt = now - lastTime_;
    if (!(dt > 0)) dt = 0;  // negative, or not a number
    dt = std::min(dt, kLongestStep);
  }
  lastTime_ = now;

  updateBehaviors();

  // What the director may do on its own this frame.
  director.setStill(behaviorReduceMotion());
  director.setMinimal(!motionEnabled_);
  {
    const double behaviourNow = behaviorClock();
    const double offsets =
        std::abs(dragOffset_[0]) + std::abs(dragOffset_[1]) + std::abs(dragOffset_[2]) + std::abs(dragBodyOffset_);
    director.setQuiet(userAway_ || reactionPoseShowing() || !beats_.empty() || dragging_ ||
                      ponderingSince_.has_value() || coaxTurn_.has_value() ||
                      std::abs(coaxBlend_.value(behaviourNow, behaviorReduceMotion())) > kSettled ||
                      offsets > kSettled);
  }

  // The pointer.
  const NativePoint screenPoint = cursorOverrideForTesting_ ? *cursorOverrideForTesting_ : host_.pointerLocation();
  const std::optional<NativePoint> viewPoint = host_.viewPoint(screenPoint);
  const NativeRect model = modelFrame();
  const std::optional<NativePoint> cursorTarget = PetRendererCurves::cursorTarget(viewPoint, model);

  // The surroundings the application sampled.
  if (sampledSurroundings_) {
    const NativePoint faceInView{model.midX(), model.y + model.height - model.height * rules.workGaze.faceFromTop};
    const NativePoint face = host_.screenPoint(faceInView).value_or(faceInView);
    const double padding = rules.cursor.padding;
    const NativeRect near{model.x - padding, model.y - padding, model.width + 2 * padding, model.height + 2 * padding};
    const bool cursorNear = viewPoint && contains(near, *viewPoint);
    if (cursorNear && !dragging_ && dt > 0 && lastCursorScreen_) {
      const double distance = std::hypot(screenPoint.x - lastCursorScreen_->x, screenPoint.y - lastCursorScreen_->y);
      if (distance / dt >= kQuickPointer) pendingExpression_.cursorPassedQuickly = true;
    }
    lastCursorScreen_ = screenPoint;
    PetSurroundingsInput input;
    input.typing = sampledSurroundings_->typing;
    input.idleSeconds = sampledSurroundings_->idleSeconds;
    input.hour = sampledSurroundings_->hour;
    if (sampledSurroundings_->workPoint) {
      input.workPoint = PetPoint{sampledSurroundings_->workPoint->x, sampledSurroundings_->workPoint->y};
    }
    input.face = PetPoint{face.x, face.y};
    input.toward = facesLeft_ ? -1 : 1;
    input.cursorNear = cursorNear;
    input.cursorInRange = cursorTarget.has_value();
    input.followMouse = cursorFollowEnabled();
    input.dozing = userAway_ || beatRunning("doze");
    bool otherBeat = false;
    for (const auto& [name, start] : beats_) otherBeat = otherBeat || (name != "star" && name != "star_trail");
    input.blocked = reactionPoseShowing() || otherBeat || !motionEnabled_;
    director.setSurroundings(input);
  }

  // The one frame that sees this frame's expression flags.
  director.setSurroundings(expressionSurroundings());
  director.frame(idleTime_, dt, interactionInput());
  pendingExpression_ = NativePetExpressionInput{};

  updateDragLimbState();
  startLimbClips();
  updateLimbFrame(idleTime_);
  idleTime_ += dt;

  const double eased = blendStep(dt);

  // The frame's map: the blended pose with the mouth and the head settled.
  PetParameterMap& frameMap = frameParameters_;
  frameMap = currentParameters_;
  if (director.plannedSpeechOwnsMouth()) {
    frameMap["ParamMouthOpenY"] = renderedSpeechLevel();
  } else if (speechActive_ || reactionPoseShowing() || lip_ > 0) {
    frameMap.erase("ParamMouthOpenY");
  }
  if (reactionPoseShowing()) {
    auto head = frameMap.find("ParamAngleY");
    frameMap["ParamAngleY"] = std::min(head == frameMap.end() ? 0.0f : head->second, kReactionHeadCap);
  }

  bridge_.setIdleDirector(renderer_, !poseOverride_);
  bridge_.clearParameters(renderer_);

  std::array<double, 15> reshapes{};
  std::array<double, 5> stickers{};
  director.faceMeshFrame(reshapes, stickers);
  bridge_.setFaceMeshFrame(renderer_, reshapes.data(), stickers.data());

  director.forEachPhysicsInput(facesLeft_, [&](const std::string& id, double value) {
    bridge_.setPhysicsInput(renderer_, id.c_str(), static_cast<float>(value));
  });

  composeBehavior(frameMap, composedParameters_);
  const PetParameterMap& params = composedParameters_;
  std::map<std::string, double> body;
  for (const auto& [id, value] : params) {
    if (id.starts_with("ParamBodyAngle")) {
      body[id] = value;
    } else {
      bridge_.setParameter(renderer_, id.c_str(), value);
    }
  }
  for (const auto& [id, value] : behaviorPostParameters_) {
    if (poseOverride_) {
      body[id] = value;
    } else {
      body[id] += value;
    }
  }
  for (const auto& [id, value] : body) {
    if (poseOverride_ || behaviorPostParameters_.count(id) > 0) {
      bridge_.setPostParameter(renderer_, id.c_str(), static_cast<float>(value));
    } else {
      bridge_.addPostParameter(renderer_, id.c_str(), static_cast<float>(value));
    }
  }
  if (!poseOverride_ && !idleOverrideForTesting_) {
    const double weight = returningToIdle_ ? eased : 1.0;
    director.forEachPostAdd([&](const std::string& id, double value) {
      bridge_.addPostParameter(renderer_, id.c_str(), static_cast<float>(value * weight));
    });
  }

  bridge_.setFocusHeadEnabled(renderer_, cursorHeadEnabled());
  if (cursorFollowEnabled() && director.cursorFollowing() && cursorTarget) {
    bridge_.setFocus(renderer_, true, static_cast<float>(cursorTarget->x), static_cast<float>(cursorTarget->y),
                     static_cast<float>(director.cursorDuration()));
  } else {
    bridge_.setFocus(renderer_, false, 0, 0, static_cast<float>(rules.cursor.release));
  }

  updateFrameBudget();
  bridge_.setLip(renderer_, renderedSpeechLevel());

  const double scale = host_.backingScale();
  renderedWidth_ = static_cast<int>(clampedInt64(bounds.width * scale, 0, INT32_MAX));
  renderedHeight_ = static_cast<int>(clampedInt64(bounds.height * scale, 0, INT32_MAX));
  const float step = static_cast<float>(dt);
  const bool drawn = offscreen ? bridge_.frameOffscreen(renderer_, renderedWidth_, renderedHeight_, step, modelScale_)
                               : bridge_.frame(renderer_, renderedWidth_, renderedHeight_, step, modelScale_);
  if (drawn) {
    cacheBehavior(frameMap);
    frameCount_ += 1;
    if (onFrame_) onFrame_();
  }
  flushBodyEvents();
}

}  // namespace kw
