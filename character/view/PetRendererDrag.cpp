// The body's answer to being dragged: the sway springs, fast drags, the
// drag limbs and the limb frame handed to the bridge every frame.
#include <algorithm>
#include <cmath>

#include "character/behaviour/PetBodyExpression.h"
#include "character/view/PetRenderer.h"
#include "character/view/PetViewDirector.h"

namespace kw {

namespace {

constexpr double kStiffness = 90;
constexpr double kDamping = 14;
constexpr double kLongestSubstep = 1.0 / 120;

struct SwayTargets {
  double x = 0, y = 0, z = 0, body = 0;
};

// The sway that leans against the window's velocity (points per second).
SwayTargets swayTargets(double vx, double vy) {
  return {std::clamp(-0.012 * vx, -18.0, 18.0), std::clamp(-0.006 * vy, -8.0, 8.0), std::clamp(0.008 * vx, -12.0, 12.0),
          std::clamp(-0.01 * vx, -12.0, 12.0)};
}

}  // namespace

void PetRenderer::setDragging(bool on) {
  KW_CHECK_SEQUENCE(sequence_);
  const double now = behaviorClock();
  if (on) {
    if (!motionEnabled_ || userAway_ || dragging_) return;
    dragging_ = true;
    limbPlayback_ = {};
    pendingPlacement_.reset();
    placementAfterRelease_ = 0;
    updateDragLimbState();
  } else {
    if (!dragging_) return;
    dragging_ = false;
    placementAfterRelease_ = now + (limbActions_ ? limbActions_->rules().drag.timing.placementDelay : 0);
    updateDragLimbState();
    NativePetExpressionInput putDown;
    putDown.putDown = true;
    receiveExpression(putDown);
  }
  dragVelocity_ = {};
  dragOrigin_ = host_.windowOrigin();
  dragSampleTime_ = now;
  if (on) setPlacement(std::nullopt);
}

void PetRenderer::updateDrag(double now, double dt, bool reduced) {
  SwayTargets targets;
  const std::optional<NativePoint> origin = dragging_ ? host_.windowOrigin() : std::nullopt;
  if (origin) {
    if (dragOrigin_ && dragSampleTime_ && now > *dragSampleTime_) {
      const double h = now - *dragSampleTime_;
      dragVelocity_[0] += ((origin->x - dragOrigin_->x) / h - dragVelocity_[0]) / 4;
      dragVelocity_[1] += ((origin->y - dragOrigin_->y) / h - dragVelocity_[1]) / 4;
      dragVelocity_[2] += (0 - dragVelocity_[2]) / 4;
      if (idleDirector_) {
        const PetCarryRules& carry = idleDirector_->rules().carry;
        if (std::hypot(dragVelocity_[0], dragVelocity_[1]) > carry.fastSpeed &&
            now - lastFastDrag_ > carry.fastCooldown) {
          NativePetExpressionInput fast;
          fast.draggedFast = true;
          receiveExpression(fast);
          lastFastDrag_ = now;
        }
      }
    }
    dragOrigin_ = origin;
    dragSampleTime_ = now;
    targets = swayTargets(dragVelocity_[0], dragVelocity_[1]);
  }
  if (reduced) {
    dragOffset_ = {};
    dragSpringVelocity_ = {};
    dragBodyOffset_ = 0;
    dragBodyVelocity_ = 0;
    return;
  }
  const int steps = std::max(1, static_cast<int>(std::ceil(dt / kLongestSubstep)));
  const double h = dt / steps;
  auto step = [h](double& offset, double& velocity, double target) {
    velocity += ((target - offset) * kStiffness - kDamping * velocity) * h;
    offset += velocity * h;
  };
  for (int i = 0; i < steps; ++i) {
    step(dragOffset_[0], dragSpringVelocity_[0], targets.x);
    step(dragOffset_[1], dragSpringVelocity_[1], targets.y);
    step(dragOffset_[2], dragSpringVelocity_[2], targets.z);
    step(dragBodyOffset_, dragBodyVelocity_, targets.body);
  }
}

void PetRenderer::updateDragLimbState() {
  if (!limbActions_) return;
  if (dragLimbs_) {
    const PetDragLimbLayout& layout = limbActions_->rules().drag.layout;
    const double viewHeight = host_.bounds().height;
    const double modelHeight = modelFrame().height;
    dragLimbs_->liftHeight =
        modelHeight <= 0
            ? 0
            : std::min(layout.trialLiftPixels, std::max((viewHeight - modelHeight) * 0.5, 0.0) *
                                                   layout.headroomFraction * layout.neutralHeightPixels / modelHeight);
    try {
      dragLimbValues_ = dragLimbs_->step(behaviorClock(), dragging_, dragBodyOffset_, behaviorReduceMotion());
    } catch (const std::exception& error) {
      dragLimbs_.emplace(limbActions_->rules().drag);
      dragLimbValues_.reset();
      host_.systemLog(std::string("[PetRenderer] Invalid drag sample: ") + error.what());
      reportLimbDegradation("pet.drag_sample_invalid", error);
    }
  } else {
    dragLimbValues_.reset();
  }
}

void PetRenderer::reportLimbDegradation(const char* event, const std::exception& error) {
  if (!reportedLimbDegradations_.insert(event).second) return;
  host_.recordFailure(event, std::make_exception_ptr(error), "renderer.limbs", "warn", true);
}

void PetRenderer::startLimbClips() {
  if (!idleDirector_) return;
  PetViewDirector& director = *idleDirector_;
  const bool moving = motionEnabled_ && !behaviorReduceMotion();
  if (!limbActions_ || !moving) {
    limbPlayback_ = {};
    director.clearStartedActions();
    return;
  }
  // Dozing holds the slump for as long as it lasts; waking lets the body up
  // at once, so nothing of the doze stays on the limbs.
  const bool dozing = userAway_ || beatRunning("doze");
  const std::string_view doze = PetLimbActions::dozeClip;
  const bool slumped = limbPlayback_.name && *limbPlayback_.name == doze;
  if (dozing && !slumped && limbActions_->rules().actions.count(doze) != 0) {
    limbPlayback_ = {std::string(doze), idleTime_};
  } else if (!dozing && slumped) {
    limbPlayback_ = {};
  }
  // A clip plays to its end before another starts, so that no pose jumps;
  // none starts under the drag pose, where it would play unseen and then
  // show from its middle.
  if (!limbPlayback_.name && !dragging_ && !dragLimbValues_) {
    for (const PetIdleDirector::ActionEvent& action : director.startedActions()) {
      const std::optional<std::string_view> clip = limbActions_->clipFor(action.name, director.personaShown());
      if (!clip) continue;
      limbPlayback_ = {std::string(*clip), action.t};
      break;
    }
  }
  director.clearStartedActions();
}

void PetRenderer::updateLimbFrame(double t) {
  if (renderer_ == nullptr) return;
  bridge_.setLimbMeshFrame(renderer_, nullptr, nullptr, 0);
  if (!limbActions_) return;
  std::optional<PetLimbPose> pose = limbActions_->rules().drag.pose(dragLimbValues_);
  if (!pose) {
    if (!limbPlayback_.name) return;
    // A clip plays only while no drag pose is shown, from the time it was
    // started (an action may be set to start a moment ahead); one that
    // ended or failed stops.
    if (t < limbPlayback_.started) return;
    try {
      pose = limbActions_->evaluate(*limbPlayback_.name, t - limbPlayback_.started);
    } catch (const std::exception& error) {
      limbPlayback_ = {};
      host_.systemLog(std::string("[PetRenderer] Invalid limb pose: ") + error.what());
      reportLimbDegradation("pet.limb_pose_invalid", error);
      return;
    }
    if (!pose) {
      limbPlayback_.name.reset();
      return;
    }
  }
  std::vector<KWLimbChannel> channels;
  channels.reserve(pose->channels.size());
  for (const auto& [name, value] : pose->channels) channels.push_back({name.c_str(), value});
  bridge_.setLimbMeshFrame(renderer_, pose->name.c_str(), channels.data(), channels.size());
  for (const auto& [id, value] : pose->pre) bridge_.addLimbParameter(renderer_, id.c_str(), false, value);
  for (const auto& [id, value] : pose->post) bridge_.addLimbParameter(renderer_, id.c_str(), true, value);
}

}  // namespace kw
