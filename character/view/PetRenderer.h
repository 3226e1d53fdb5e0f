#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "character/behaviour/PetInteractionRecords.h"
#include "character/behaviour/PetLimbActions.h"
#include "character/behaviour/PetSurroundingsRecords.h"
#include "character/layers/PetDragLimbs.h"
#include "character/render/NativePetRendering.h"
#include "character/render/PetRendererCurves.h"
#include "character/view/PetBehaviorValue.h"
#include "character/view/PetRigBridge.h"
#include "character/view/PetViewHost.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/SequenceChecker.h"

namespace kw {

class PetViewDirector;

// Model parameter id -> value, as the character view blends and stages
// them.
using PetParameterMap = std::map<std::string, float>;

// Where a character view runs: the platform it draws for, the main
// executor its frame timer and deferred work run on, and the clock it reads
// as the system uptime (the executor's when none is given).
struct PetRendererEnvironment {
  PetViewHost* host = nullptr;
  Executor* executor = nullptr;
  const Clock* clock = nullptr;
  const PetRigBridge* bridge = nullptr;  // the real bridge when none
  // A driver that paces the frames itself (a tool stepping a fixed time per
  // frame) turns the view's own frame timer off and calls renderFrame.
  bool externalFrameTimer = false;
};

// The character view: it loads the character's rules and model, runs the
// behaviour director and its own procedural behaviours once per frame on a
// timer of the main executor, blends the pose, hands every parameter to the
// model bridge, draws, and reports what the character does as body events.
// The application drives it through the rendering interface; everything
// runs on the main executor.
class PetRenderer final : public NativePetRendering {
 public:
  // Creates the view and loads everything; failures of the load are read
  // from rendererError, rendererErrorCode and rendererStatus.
  PetRenderer(const NativeRect& frame, std::filesystem::path resourcesURL, double initialScale,
              const PetRendererEnvironment& environment);
  ~PetRenderer() override;
  PetRenderer(const PetRenderer&) = delete;
  PetRenderer& operator=(const PetRenderer&) = delete;

  // ---- the rendering interface ----
  PetPresentation* view() override;
  NativeRect modelFrame() const override;
  NativePoint controlsAnchor() const override;
  std::string rendererStatus() const override;
  std::optional<std::string> rendererError() const override { return rendererError_; }
  std::optional<std::string> rendererErrorCode() const override { return rendererErrorCode_; }
  ErrorCallback onError() const override { return onError_; }
  void setOnError(ErrorCallback callback) override { onError_ = std::move(callback); }
  FrameCallback onFrame() const override { return onFrame_; }
  void setOnFrame(FrameCallback callback) override { onFrame_ = std::move(callback); }
  BodyEventCallback onBodyEvent() const override { return onBodyEvent_; }
  void setOnBodyEvent(BodyEventCallback callback) override;
  std::optional<std::pair<std::string, std::string>> bodyEventContext() const override;
  void setVisible(bool visible) override;
  void setAdaptiveRendering() override;
  void setRenderFPS(int fps) override;
  void setInteracting(bool interacting) override;
  void setFollowMouse(bool follow) override;
  void setMotionEnabled(bool enabled) override;
  void setModelScale(double scale) override;
  void setUserAway(bool away) override;
  void setRelationshipStyle(const std::optional<std::string>& style) override;
  void setWeatherScore(std::optional<double> score) override;
  void setMood(const std::string& mood, const std::string& intensity) override;
  void setSpeechActive(bool active) override;
  void setSpeechLevel(float level) override;
  void setSpeechMood(const std::optional<std::string>& mood) override;
  std::optional<double> speechPlanGap() const override;
  void planSpeech(const std::vector<NativePetSpeechSegment>& segments, double audioDelay,
                  std::optional<double> gap) override;
  void cancelSpeech() override;
  void playBeat(const std::string& beat) override;
  void receiveExpression(const NativePetExpressionInput& input) override;
  void setSurroundings(bool typing, double idleSeconds, int hour, std::optional<NativePoint> workPoint) override;
  void setThinking(bool thinking) override;
  void setDragging(bool dragging) override;
  void setPlacement(const std::optional<std::string>& placement) override;
  void setCoaxTurn(std::optional<double> turn) override;
  void setReaction(const std::optional<std::string>& reaction) override;
  std::uint8_t pixelAlpha(NativePoint point) override;
  bool saveSnapshot(const std::filesystem::path& file) override;
  JSONValue::Object diagnostics() override;
  JSONValue parameterCatalog() override;
  void parameterAction(const JSONValue::Object& action) override;
  void shutdown() override;

  // ---- the frame loop ----
  // (Re)starts the frame timer at the current rate.
  void startTimer();
  // One frame: `fixedDelta` replaces the measured step, `offscreen` draws
  // without presenting.
  void renderFrame(std::optional<float> fixedDelta, bool offscreen);
  // Re-evaluates the adaptive frame rate.
  void updateFrameBudget();
  // The view's drawing hook: one frame on screen at the measured step.
  void draw();

  // ---- the window ----
  // The host calls it when the view enters or leaves a window.
  void viewDidMoveToWindow();
  void updateFacing();

  // ---- for tests and tools ----
  int fps() const noexcept { return fps_; }
  std::int64_t frameCount() const noexcept { return frameCount_; }
  bool adaptive() const noexcept { return adaptive_; }
  void setCursorOverrideForTesting(std::optional<NativePoint> point) { cursorOverrideForTesting_ = point; }
  void setIdleOverrideForTesting(std::optional<std::map<std::string, double>> parameters) {
    idleOverrideForTesting_ = std::move(parameters);
  }

  // The static tables and curves the view is built from.
  static const std::map<std::string, double>& beatDurations();
  // The mood's offset of the eye openness of a held pose.
  static double moodEyeOffset(const std::string& mood);
  // An intensity's factor on that offset, and its breath.
  static double intensityFactor(const std::string& intensity);
  static double intensityBreath(const std::string& intensity);

 private:
  friend class PetRendererProbe;  // tests read and set state through it

  using Vector3 = std::array<double, 3>;

  // ---- resource loading ----
  void loadResources();
  void loadRulesFailed(const std::filesystem::path& file, const std::exception& error);

  // ---- pose ----
  void updatePose();
  double blendStep(double dt);
  PetParameterMap idleParameters() const;
  bool reactionPoseShowing() const;

  // ---- body events ----
  void recordBody(NativePetBodyEvent event);
  void flushBodyEvents();
  std::string personaContext() const;
  std::string moodContext() const;

  // ---- behaviours ----
  void clearBehaviors();
  void updateBehaviors();
  PetParameterMap composedBehavior(const PetParameterMap& base) const;
  // The same into `into`, whose nodes are reused: the frame calls it.
  void composeBehavior(const PetParameterMap& base, PetParameterMap& into) const;
  void cacheBehavior(const PetParameterMap& base);
  JSONValue cachedBehavior() const;
  bool beatRunning(const std::string& name) const { return beats_.count(name) > 0; }
  double behaviorClock() const;
  bool behaviorReduceMotion() const;

  // ---- control inputs ----
  std::string viewMood() const;
  void relinkSpeechMood();
  // Shows or lifts the away pose; `comingBack` plays the wake when the user
  // comes back after a short absence.
  void showAway(bool away, bool comingBack);
  std::optional<PetSurroundingsInput> expressionSurroundings() const;
  PetInteractionInput interactionInput() const;
  bool cursorHeadEnabled() const;
  bool cursorFollowEnabled() const;
  float renderedSpeechLevel() const;
  void applyPlacement(const std::optional<std::string>& placement);

  // ---- drag and limbs ----
  void updateDrag(double now, double dt, bool reduced);
  void updateDragLimbState();
  void updateLimbFrame(double t);
  // Starts the limb clip of an action the director started, or holds the
  // dozing slump; called by every frame after the drag-limb state.
  void startLimbClips();
  void reportLimbDegradation(const char* event, const std::exception& error);

  // ---- timers ----
  void scheduleTick();
  void stopTimer();

  PetViewHost& host_;
  Executor& executor_;
  const Clock& clock_;
  const PetRigBridge& bridge_;
  const bool externalFrameTimer_;
  Liveness liveness_;
  SequenceChecker sequence_;

  ErrorCallback onError_;
  FrameCallback onFrame_;
  BodyEventCallback onBodyEvent_;
  std::vector<NativePetBodyEvent> bodyEvents_;
  std::optional<std::string> rendererError_;
  std::optional<std::string> rendererErrorCode_;
  std::map<std::string, float> debugOverrides_;
  std::set<std::string> heldParameters_;
  KWRig* renderer_ = nullptr;
  KWRigPresentTarget presentTarget_{};
  std::filesystem::path resourcesURL_;

  // The frame timer: a chain of deadlines on the executor, one interval
  // apart, skipping the ticks a stall missed.
  Executor::TimerId timer_ = 0;
  Clock::TimePoint nextTick_{};
  Clock::Duration tickInterval_{};

  double lastTime_ = 0;
  std::int64_t frameCount_ = 0;
  int renderedWidth_ = 0, renderedHeight_ = 0;
  bool active_ = true;
  bool followMouse_ = true;
  float cursorEyeBlend_ = 0;
  std::optional<NativePoint> cursorOverrideForTesting_;
  struct SampledSurroundings {
    bool typing = false;
    double idleSeconds = 0;
    int hour = 0;
    std::optional<NativePoint> workPoint;
  };
  std::optional<SampledSurroundings> sampledSurroundings_;
  NativePetExpressionInput pendingExpression_;
  std::optional<NativePoint> lastCursorScreen_;
  double lastFastDrag_ = -std::numeric_limits<double>::infinity();
  int fps_ = 60;
  bool adaptive_ = false;
  bool interacting_ = false;
  float modelScale_ = 1;
  std::optional<std::string> requestedSpeechMood_;
  bool motionEnabled_ = true;
  std::optional<JSONValue> reactionPose_;
  std::optional<double> weatherScore_;
  bool userAway_ = false;      // the away pose shows: eyes shut, head bowed, the character dimmed
  bool reportedAway_ = false;  // what the application last said; a tap wakes the pose until it says so anew
  bool speechActive_ = false;
  std::string mood_ = "neutral";
  std::string intensity_ = "medium";
  std::map<std::string, JSONValue> poses_;
  PetParameterMap currentParameters_, targetParameters_, poseFrom_;
  float poseElapsed_ = 0;
  float poseDuration_ = 0.22f;
  float lip_ = 0;
  bool facesLeft_ = false;
  std::map<std::string, double> beats_;
  PetBehaviorValue behaviorInward_{1, 1, 0, 0.35, false};
  std::optional<double> thinkingSince_, ponderingSince_;
  PetBehaviorValue thinkingBlend_{0, 0, 0, 0.35, true};
  std::optional<std::string> placement_;
  std::map<std::string, PetBehaviorValue> placementValues_;
  std::optional<double> coaxTurn_;
  PetBehaviorValue coaxBlend_{0, 0, 0, 0.35, true};
  bool dragging_ = false;
  std::optional<NativePoint> dragOrigin_;
  std::optional<double> dragSampleTime_;
  Vector3 dragVelocity_{}, dragOffset_{}, dragSpringVelocity_{};
  double dragBodyOffset_ = 0, dragBodyVelocity_ = 0;
  std::optional<double> behaviorLastTime_;
  std::map<std::string, double> behaviorParameters_, behaviorPostParameters_;
  // The behaviour state of the last frame drawn, which the diagnostics
  // report. Kept as plain values and assigned over each frame (the maps
  // reuse their nodes); the diagnostics build their text only when asked.
  struct BehaviorFrame {
    bool cached = false;
    std::vector<std::string> beats;
    bool thinking = false;
    std::optional<std::string> placement;
    std::optional<double> coaxTurn;
    bool dragging = false;
    Vector3 dragOffset{};
    double dragBodyOffset = 0;
    std::map<std::string, double> parameters, postParameters;
    PetParameterMap composed;
  };
  BehaviorFrame behaviorFrame_;
  // The frame's parameter maps, kept so that a frame allocates no new nodes.
  PetParameterMap frameParameters_, composedParameters_;
  PetDozePose currentDoze_, interruptedDoze_;
  std::string behaviorMood_ = "neutral";
  bool relationshipStyleInitialized_ = false;
  std::unique_ptr<PetViewDirector> idleDirector_;
  std::optional<PetLimbActions> limbActions_;
  struct LimbPlayback {
    std::optional<std::string> name;
    double started = 0;
  };
  LimbPlayback limbPlayback_;
  std::optional<PetDragLimbs> dragLimbs_;
  std::optional<std::map<std::string, double>> dragLimbValues_;
  double placementAfterRelease_ = 0;
  std::optional<std::string> pendingPlacement_;
  std::optional<std::map<std::string, double>> idleOverrideForTesting_;
  double idleTime_ = 0;
  bool poseOverride_ = false;
  bool returningToIdle_ = false;
  bool windowMoveObserver_ = false;
  std::set<std::string> reportedLimbDegradations_;
};

// The application's renderer factory: a character view for `frame` showing
// the character of the presentation folder `resourcesURL`.
std::unique_ptr<PetRenderer> makePetRenderer(const NativeRect& frame, const std::filesystem::path& resourcesURL,
                                             double initialScale, const PetRendererEnvironment& environment);

// Starts decoding the textures of the character of `resourcesURL` on
// threads of their own, for a renderer over that folder made later: the
// program calls it as early as it knows the folder, so that the decoding
// runs while the rest of the program starts. Reports nothing; the renderer
// reports what fails.
void prefetchPetModel(const std::filesystem::path& resourcesURL);

}  // namespace kw
