// The application's controls of the character view, and the per-frame
// inputs the view assembles from them for the director.
#include <algorithm>
#include <cmath>

#include "character/behaviour/PetBodyExpression.h"
#include "character/view/PetRenderer.h"
#include "character/view/PetViewDirector.h"

namespace kw {

namespace {

bool validPlacement(const std::string& name) {
  return name == "left" || name == "right" || name == "corner_left" || name == "corner_right";
}

}  // namespace

std::string PetRenderer::viewMood() const {
  return motionEnabled_ && requestedSpeechMood_ ? *requestedSpeechMood_ : mood_;
}

void PetRenderer::relinkSpeechMood() {
  if (!idleDirector_) return;
  if (motionEnabled_ && requestedSpeechMood_ && !userAway_) {
    idleDirector_->setBodySpeechMood(idleDirector_->mood());
  } else {
    idleDirector_->setBodySpeechMood(std::nullopt);
  }
}

void PetRenderer::setVisible(bool visible) {
  KW_CHECK_SEQUENCE(sequence_);
  if (visible == active_) return;
  active_ = visible;
  updateFrameBudget();
  startTimer();
}

void PetRenderer::setAdaptiveRendering() {
  adaptive_ = true;
  updateFrameBudget();
}

void PetRenderer::setInteracting(bool interacting) {
  interacting_ = interacting;
  updateFrameBudget();
}

void PetRenderer::setFollowMouse(bool follow) { followMouse_ = follow; }

void PetRenderer::setWeatherScore(std::optional<double> score) {
  weatherScore_ = score;
  if (idleDirector_) idleDirector_->setWeatherScore(score);
}

void PetRenderer::setSpeechActive(bool active) {
  if (active == speechActive_) return;
  speechActive_ = active;
  updatePose();
  updateFrameBudget();
}

void PetRenderer::setSpeechLevel(float level) {
  lip_ = level > 0 ? std::min(level, 1.0f) : 0.0f;  // below 0, or not a number: 0
  updateFrameBudget();
}

void PetRenderer::cancelSpeech() {
  if (idleDirector_) idleDirector_->cancelSpeech(idleTime_);
  flushBodyEvents();
  updateFrameBudget();
}

void PetRenderer::setSurroundings(bool typing, double idleSeconds, int hour, std::optional<NativePoint> workPoint) {
  sampledSurroundings_ = SampledSurroundings{typing, idleSeconds, hour, workPoint};
}

void PetRenderer::receiveExpression(const NativePetExpressionInput& input) {
  NativePetExpressionInput& pending = pendingExpression_;
  pending.tapped = pending.tapped || input.tapped;
  pending.putDown = pending.putDown || input.putDown;
  pending.doubleClicked = pending.doubleClicked || input.doubleClicked;
  pending.draggedFast = pending.draggedFast || input.draggedFast;
  pending.cursorPassedQuickly = pending.cursorPassedQuickly || input.cursorPassedQuickly;
  pending.starEvent = pending.starEvent || input.starEvent;
  if (input.headpat) pending.headpat = input.headpat;
  if (input.dozing) pending.dozing = input.dozing;
  if (input.returnedAfterSeconds) pending.returnedAfterSeconds = input.returnedAfterSeconds;
  // A tap wakes a dozing character, also one dozing while the user is
  // away: the tap is the user's, so the away pose (shut eyes, bowed head,
  // the dimming) goes with the doze, until the application reports the user
  // away anew. The director hears of the doze with the tap, and wakes.
  if (input.tapped && (input.dozing.value_or(false) || beatRunning("doze") || userAway_)) {
    pending.dozing = true;
    beats_.erase("doze");
    beats_.erase("doze_interrupt");
    currentDoze_ = PetDozePose{};
    if (userAway_) showAway(false, false);
  }
}

void PetRenderer::setUserAway(bool away) {
  KW_CHECK_SEQUENCE(sequence_);
  if (away == reportedAway_) return;
  reportedAway_ = away;
  if (away == userAway_) return;
  showAway(away, !away);
}

void PetRenderer::showAway(bool away, bool comingBack) {
  userAway_ = away;
  if (away) clearBehaviors();
  relinkSpeechMood();
  updatePose();
  if (comingBack) {
    const double returned = pendingExpression_.returnedAfterSeconds.value_or(0);
    const double limit = idleDirector_ ? idleDirector_->rules().expressionRules.surroundings.away : 300;
    if (returned <= limit) playBeat("wake");
  }
  updateFrameBudget();
}

void PetRenderer::setMotionEnabled(bool enabled) {
  KW_CHECK_SEQUENCE(sequence_);
  if (enabled == motionEnabled_) return;
  motionEnabled_ = enabled;
  if (!enabled) clearBehaviors();
  if (idleDirector_) {
    idleDirector_->setMood(viewMood(), intensity_, false);
    relinkSpeechMood();
  }
  updatePose();
  updateFrameBudget();
}

void PetRenderer::setSpeechMood(const std::optional<std::string>& mood) {
  KW_CHECK_SEQUENCE(sequence_);
  const bool motionWasOn = motionEnabled_;
  const bool hadMood = requestedSpeechMood_.has_value();
  requestedSpeechMood_ = mood;
  if (idleDirector_) {
    idleDirector_->setMood(viewMood(), intensity_, false);
    relinkSpeechMood();
  }
  updatePose();
  updateFrameBudget();
  // The face returns from a speech mood quickly.
  if (motionWasOn && hadMood && !mood && !userAway_) poseDuration_ = 0.18f;
}

void PetRenderer::setRelationshipStyle(const std::optional<std::string>& style) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!idleDirector_) return;
  const std::string persona = style.value_or("cool-tsun");
  if (relationshipStyleInitialized_) {
    idleDirector_->setPersona(persona, idleTime_);
    return;
  }
  // The first persona takes effect at once, without a transition, and the
  // events the old director still holds are kept.
  relationshipStyleInitialized_ = true;
  idleDirector_->takeBodyEvents(bodyEvents_);
  auto director =
      std::make_unique<PetViewDirector>(idleDirector_->sharedRules(), persona, viewMood(), intensity_, mood_);
  idleDirector_ = std::move(director);
  relinkSpeechMood();
  idleDirector_->setWeatherScore(weatherScore_);
  idleDirector_->frame(idleTime_, 0, PetInteractionInput{});
  updatePose();
}

std::optional<double> PetRenderer::speechPlanGap() const {
  if (!idleDirector_) return std::nullopt;
  const auto& durations = idleDirector_->rules().speechPlan.duration;
  auto gap = durations.find("gap");
  if (gap == durations.end()) return std::nullopt;
  return gap->second;
}

void PetRenderer::planSpeech(const std::vector<NativePetSpeechSegment>& segments, double audioDelay,
                             std::optional<double> gap) {
  KW_CHECK_SEQUENCE(sequence_);
  std::vector<PetSpeechSegment> planned;
  planned.reserve(segments.size());
  for (const NativePetSpeechSegment& segment : segments) {
    PetSpeechSegment s;
    s.text = segment.text;
    s.mood = segment.mood.value_or(mood_);
    s.aside = segment.aside;
    s.envelope = segment.envelope;
    s.duration = segment.duration;
    planned.push_back(std::move(s));
  }
  if (!idleDirector_) throw PetBodyExpression::Failure::invalid("Pet body rules are unavailable");
  idleDirector_->planSpeech(std::move(planned), 1.0 / 60.0, idleTime_, audioDelay, gap);
  updateFrameBudget();
}

float PetRenderer::renderedSpeechLevel() const {
  if (idleDirector_ && idleDirector_->plannedSpeechOwnsMouth()) {
    return static_cast<float>(idleDirector_->mouthOpen());
  }
  return lip_;
}

void PetRenderer::setThinking(bool thinking) {
  if (thinking && (!motionEnabled_ || userAway_)) return;
  const double now = behaviorClock();
  if (thinking) {
    if (thinkingSince_) return;
    thinkingSince_ = now;
    ponderingSince_ = now;
    thinkingBlend_.set(1, now, 0.4);
  } else {
    thinkingSince_.reset();
    thinkingBlend_.set(0, now, 0.4);
  }
}

void PetRenderer::setPlacement(const std::optional<std::string>& requested) {
  std::optional<std::string> name;
  if (requested && validPlacement(*requested)) name = requested;
  if (name && !dragging_ && behaviorClock() < placementAfterRelease_) {
    pendingPlacement_ = name;
    return;
  }
  pendingPlacement_.reset();
  if (name && (!motionEnabled_ || userAway_ || name == placement_)) return;
  if (!name && !placement_) return;
  applyPlacement(name);
}

void PetRenderer::applyPlacement(const std::optional<std::string>& name) {
  placement_ = name;
  double bodyLean = 0, headTilt = 0, headDrop = 0, eyeLoss = 0;
  if (name) {
    const double side = name->ends_with("left") ? -1 : 1;
    if (name->starts_with("corner_")) {
      bodyLean = 10 * side;
      headDrop = -5;
      eyeLoss = 1 - 0.9;  // the double 0.09999999999999998
    } else {
      bodyLean = 14 * side;
      headTilt = -3 * side;
    }
  }
  const double now = behaviorClock();
  for (const auto& [key, target] : {std::pair<const char*, double>{"ParamBodyAngleZ1", bodyLean},
                                    {"ParamAngleZ", headTilt},
                                    {"ParamAngleY", headDrop},
                                    {"eyeLoss", eyeLoss}}) {
    auto [it, inserted] = placementValues_.try_emplace(key, PetBehaviorValue{0, 0, 0, 0.35, true});
    it->second.set(target, now, 0.6);
  }
}

void PetRenderer::setCoaxTurn(std::optional<double> turn) {
  if (turn && (!motionEnabled_ || userAway_)) return;
  if (turn) turn = std::clamp(*turn, 0.0, 1.0);
  coaxTurn_ = turn;
  coaxBlend_.set(turn.value_or(0), behaviorClock(), turn ? 0.35 : 1.0);
}

std::optional<PetSurroundingsInput> PetRenderer::expressionSurroundings() const {
  if (!idleDirector_) return std::nullopt;
  const NativePetExpressionInput& p = pendingExpression_;
  if (const auto& d = idleDirector_->surroundings()) {
    PetSurroundingsInput input = *d;
    input.returnedAfterSeconds = p.returnedAfterSeconds;
    input.cursorPassedQuickly = p.cursorPassedQuickly;
    input.starEvent = p.starEvent;
    input.tapped = p.tapped;
    return input;
  }
  if (p.returnedAfterSeconds || p.cursorPassedQuickly || p.starEvent) {
    PetSurroundingsInput input;
    input.returnedAfterSeconds = p.returnedAfterSeconds;
    input.cursorPassedQuickly = p.cursorPassedQuickly;
    input.starEvent = p.starEvent;
    input.tapped = p.tapped;
    input.typing = false;
    input.idleSeconds = 0;
    input.hour = host_.localHour();
    input.face = PetPoint{0, 0};
    input.toward = 1;
    input.dozing = userAway_ || beatRunning("doze");
    return input;
  }
  return std::nullopt;
}

PetInteractionInput PetRenderer::interactionInput() const {
  const NativePetExpressionInput& p = pendingExpression_;
  PetInteractionInput input;
  input.tapped = idleDirector_ && idleDirector_->surroundings() ? false : p.tapped;
  input.headpat = p.headpat;
  input.putDown = p.putDown;
  input.doubleClicked = p.doubleClicked;
  input.draggedFast = p.draggedFast;
  input.dozing = p.dozing ? *p.dozing : (userAway_ || beatRunning("doze"));
  input.carry = PetInteractionCarry{dragging_, std::hypot(dragVelocity_[0], dragVelocity_[1]), std::nullopt};
  input.thinking = thinkingSince_.has_value();
  input.coaxTurn = coaxTurn_;
  input.speech = PetInteractionSpeech{speechActive_, viewMood(), lip_};
  return input;
}

bool PetRenderer::cursorHeadEnabled() const {
  if (idleDirector_ && idleDirector_->speechPlanPlaying()) return false;
  if (speechActive_) return false;
  if (motionEnabled_ && (requestedSpeechMood_ || reactionPose_)) return false;
  if (!(lip_ < 0.01f)) return false;
  if (!beats_.empty()) return false;
  return !(idleDirector_ && !idleDirector_->runningReactions().empty());
}

bool PetRenderer::cursorFollowEnabled() const {
  return followMouse_ && motionEnabled_ && !behaviorReduceMotion() && !userAway_ && cursorHeadEnabled() && !dragging_ &&
         !thinkingSince_ && !coaxTurn_ && !host_.childWindowVisible();
}

void PetRenderer::viewDidMoveToWindow() {
  KW_CHECK_SEQUENCE(sequence_);
  host_.observeWindowMoves(nullptr);
  windowMoveObserver_ = false;
  if (!host_.hasWindow()) return;
  host_.observeWindowMoves([this, current = liveness_.token()] {
    if (current) updateFacing();
  });
  windowMoveObserver_ = true;
  updateFacing();
}

void PetRenderer::updateFacing() {
  KW_CHECK_SEQUENCE(sequence_);
  if (!host_.hasWindow()) return;
  const std::optional<NativeRect> screen = host_.visibleScreenFrame();
  if (!screen || !(screen->width > 0)) return;
  const NativeRect bounds = host_.bounds();
  const std::optional<NativePoint> centre = host_.screenPoint({bounds.midX(), bounds.midY()});
  if (!centre) return;
  const double r = (centre->x - screen->midX()) / screen->width;
  // A band of ±4 % keeps the character from flapping about the middle.
  const bool left = (r > 0.04 && !facesLeft_) || (r > -0.04 && facesLeft_);
  if (left == facesLeft_) return;
  facesLeft_ = left;
  updatePose();
  if (!userAway_ && !behaviorReduceMotion()) poseDuration_ = 0.6f;
}

}  // namespace kw
