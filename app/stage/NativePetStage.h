#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/shell/NativeWindowPolicy.h"
#include "app/stage/NativePetStageInputs.h"
#include "app/surface/NativePetPolicyRules.h"
#include "character/render/NativePetRendering.h"
#include "features/voice/NativeSpeech.h"
#include "platform/InputState.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"

namespace kw {

// The character's life on stage between the user's actions and what it
// answers to them: taps, coaxing, reactions, winks, touch requests to the
// backend, dozing and yawning, the hit test that decides whether the panel
// takes the pointer, and where the panel stands. Plain C++ over the
// renderer, the store, the speech output and the panel; everything runs on
// the main executor, whose clock gives the uptime.
class NativePetStage {
 public:
  struct Dependencies {
    kw::Executor& executor;
    NativePetStageStore& store;
    NativePetStageSurface& surface;
    NativePetRendering* renderer = nullptr;
    NativeSpeech* speech = nullptr;
    const kw::platform::InputState* input = nullptr;
    // Absent when the rules file failed to load: no coaxing, winks or doze.
    std::optional<NativePetPolicyRules> rules;
    // Idle seconds that replace the rules' doze threshold.
    std::optional<double> dozeOverride;
    // The hour of the local time, 0 to 23.
    std::function<int()> hour;
  };

  // Where the user put the character: the centre of its model on screen,
  // the display under it and that display's visible frame.
  struct TouchLocation {
    NativePoint center;
    std::optional<std::int64_t> screenID;
    NativeRect visibleFrame;
  };
  struct DragOrigin {
    NativePoint center;
    std::optional<std::int64_t> screenID;
    std::int64_t generation = 0;
  };

  // Seconds of each timed behaviour.
  static constexpr double coaxWatchPeriod = 0.05;
  static constexpr double coaxRequestDelay = 0.5;
  static constexpr double moveDelay = 3;
  static constexpr double moveThreshold = 80;
  static constexpr double dozeLength = 6.6;
  static constexpr double longestBeat = 5;
  static constexpr double thinkingSpan = 25;
  static constexpr double hitTestInterval = 0.12;
  static constexpr double controlsMargin = 5;
  static constexpr double badgeMargin = 6;

  explicit NativePetStage(Dependencies dependencies);
  ~NativePetStage();
  NativePetStage(const NativePetStage&) = delete;
  NativePetStage& operator=(const NativePetStage&) = delete;

  // The doze override from its environment text: a whole finite number, not
  // negative; anything else gives none.
  static std::optional<double> parseDozeOverride(const char* text);

  // The quit began: the stage stops acting and its behaviour, surroundings
  // and foreground-notice timers end.
  void stop();
  // The quit was refused: the stage acts again, with the timers running as
  // the launch started them (the foreground notice's only when it ran).
  void resume();

  // --- State the rest of the application reads and sets ---
  bool stopping = false;
  bool awaitingAttention = false;
  bool previewingMood = false;
  bool touchReactionActive = false;
  std::optional<double> thinkingUntil;
  std::optional<double> yawnAt;
  std::optional<double> lastDoze;
  std::optional<double> dozeUntil;
  bool dozeEndLogged = true;
  bool dozeTouchPending = false;
  kw::NativeCoaxTapState coaxTaps;
  std::int64_t winkCount = 0;
  std::optional<DragOrigin> touchDragOrigin;
  bool wasHoveringBrannock = false;
  // Hooks into the parts that are not the stage's: a running mood preview
  // is cancelled by an explicit touch.
  std::function<void()> cancelPreview;
  // Reply chips wait to be shown.
  std::function<bool()> replySuggestionsPending;
  // A chosen reply chip's thinking notice is up.
  std::function<bool()> replyThinking;
  // Hides the bubble, settling its chips with the outcome and reason.
  std::function<void(const std::string& outcome, const std::string& reason)> hideBubble;
  // The quick panel shows the character's state.
  std::function<void()> updateQuickPanel;
  // Where the user works, for the character's gaze.
  std::function<std::optional<NativePoint>()> workPoint;

  // --- Presence fields ---
  bool requestedPetVisible = true;
  std::optional<bool> appliedBrannockVisible;
  bool quietStartup = false;
  bool reportedPetFirstShown = false;
  bool petWindowVisible = false;
  bool screenLocked = false;
  bool systemSuspended = false;
  std::optional<double> absenceBegan;

  // --- Touch and gestures ---
  std::optional<std::string> touchMood() const;
  bool bodyBehaviorsEnabled() const;
  std::optional<std::string> touchReaction() const;
  void touchBegan();
  void tap();
  void doubleTap();
  void dragBegan();
  void dragEnded();
  void coaxTap();
  void clearCoax();
  void requestTouch(std::optional<kw::JSONValue> destination);
  TouchLocation touchLocation() const;
  void scheduleTouchMoved();
  void playReaction(const std::string& reaction, bool explicitTouch);
  void playWink();
  void playPetBeat(const std::string& beat);
  // How long a reaction holds before it is cleared.
  double reactionDuration(const std::string& reaction) const;

  // --- Doze, thinking and the behaviour beat ---
  void startBehaviorTimer(double after);
  void checkDoze();
  void interruptDozeIfNeeded(double now);
  void recordDozeEnd(const std::string& reason, double now);
  void setPetThinking(bool thinking);
  void applyPetSpeechMood(const std::optional<std::string>& mood, const std::string& source);
  // The seconds until the next beat after a check that left `wait`.
  double nextBeat(std::optional<double> wait) const;

  // --- Timers, presence and mood ---
  void startSurroundingsTimer();
  void sampleSurroundings();
  void applyBrannockPresence();
  void setPetVisible(bool visible, bool save);
  void applyPetVisibility(bool visible, const std::string& source);
  void updateRendererActivity();
  void syncAttention();
  void applyCharacter(const kw::JSONValue& character);
  void applyPetMood(const std::string& mood, const std::string& intensity, std::optional<double> weatherScore,
                    const std::string& source);
  // Applies the settings document to the panel and the renderer.
  void apply(const kw::JSONValue& settings);

  // --- The foreground notice ---
  // Seconds between two checks of the notice.
  static constexpr double foregroundNoticeInterval = 30;
  bool foregroundNoticeRunning = false;
  // Plays a line as an ambient line; the task ends when its playback ends.
  std::function<kw::Task<void>(std::string text)> playAmbientText;
  // An ambient line is being played.
  std::function<bool()> ambientPlaying;
  // Opens the settings on the records and privacy pane, at the recording
  // switch.
  std::function<void()> openPrivacySettings;
  void startForegroundNoticeTimer();
  void considerForegroundNotice();

  // --- Placement, hit test and frame persistence ---
  NativeRect petContentFrame() const;
  void restorePetFrame();
  void persistPetFrame();
  void updatePetPlacement(bool afterDrag);
  void pollHitTest();
  // The origin stored in a frame file, when the file holds a valid one.
  static std::optional<NativePoint> readFrameOrigin(const std::filesystem::path& file);
  static constexpr const char* frameFileName = "native-window-state.json";

  double now() const;
  bool speaking() const { return speech_ && speech_->speaking(); }

 private:
  kw::Task<void> touchRequest(std::optional<kw::JSONValue> destination, std::int64_t generation,
                              kw::LivenessToken alive);
  kw::Task<void> coaxWatcher(std::int64_t generation, kw::LivenessToken alive);
  kw::Task<void> moveEvaluation(DragOrigin origin, kw::LivenessToken alive);
  kw::Task<void> reactionTimer(double seconds, kw::LivenessToken alive);
  kw::Task<void> behaviorTimer(double after, kw::LivenessToken alive);
  kw::Task<void> foregroundNotice(bool speak, kw::LivenessToken alive);
  void withdraw(bool wasHidden);
  void recordMood(const std::string& mood, const std::string& intensity, const std::string& source);
  void onOff(const std::string& input, bool on, const std::string& source);
  void touchLog(const std::string& status, const std::string& reason);
  void setAway();
  bool motionSwitchedOff() const;
  std::optional<std::string> relationshipStyle() const;
  bool attentionOpen() const;
  NativePoint mouseInPanel() const;

  kw::Executor& executor_;
  NativePetStageStore& store_;
  NativePetStageSurface& surface_;
  NativePetRendering* renderer_;
  NativeSpeech* speech_;
  const kw::platform::InputState* input_;
  std::optional<NativePetPolicyRules> rules_;
  std::optional<double> dozeOverride_;
  std::function<int()> hour_;

  kw::TaskHandle<void> coaxTask_;
  kw::TaskHandle<void> reactionTask_;
  kw::TaskHandle<void> touchDragTask_;
  kw::TaskHandle<void> behaviorTimer_;
  kw::TaskHandle<void> surroundingsTimer_;
  kw::TaskHandle<void> foregroundNoticeTimer_;
  // The foreground-notice timer ran when the stage stopped.
  bool resumeForegroundNotice_ = false;
  double lastHitTime_ = 0;
  std::optional<NativePoint> lastHitPoint_;
  bool lastControls_ = false;
  kw::Liveness liveness_;
};

}  // namespace kw
