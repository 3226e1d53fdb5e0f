#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/behaviour/PetBodyRandom.h"
#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetInteractionRecords.h"
#include "character/behaviour/PetSurroundingsRecords.h"
#include "character/director/PetCompiledSpeech.h"
#include "character/director/PetExpressionTriggers.h"
#include "character/director/PetIdleOutput.h"
#include "character/layers/PetBodyInteractions.h"
#include "character/layers/PetBodySurroundings.h"

// A reply about to be spoken, as handed to `planSpeech`.
struct PetSpeechRequest {
  std::optional<std::string> text;
  std::optional<std::string> mood;
  std::optional<std::vector<double>> envelope;
  std::optional<double> duration;
  double frameStep = 1.0 / 60.0;
  double startAt = 0;
  double audioDelay = 0;
  std::optional<std::vector<PetSpeechSegment>> segments;
  std::optional<double> gap;
};

// The character's behaviour brain. Built once per loaded rules, advanced
// once per rendered frame by `frame`, commanded between frames. Everything
// it does is decided by the rules, the inputs and its seeded random streams,
// so the same seed and the same inputs replay the same motion, draw for
// draw. Confined to the thread that drives the character.
class PetIdleDirector {
 public:
  struct Event {
    std::string name;
    double at = 0;
    std::optional<double> side;

    bool operator==(const Event&) const = default;
    // Reads {"name", "at", "side"?}; throws PetDecodingError.
    static Event decode(const kw::JSONValue& value);
  };

  struct ActionEvent {
    std::string name;
    std::string reason;
    double t = 0;
    double d = 0;
  };

  struct Active {
    std::string name;
    double start = 0;
    double side = 1;
    double d = 0;
    double curveDuration = 0;
    double scale = 1;
    PetBodyRules::Action curve;
    std::map<std::string, double> peaks;
    bool blink = false;
    std::string reason;
    bool varied = false;
    std::optional<double> until;
  };

  struct BurstStep {
    std::optional<std::string> name;
    std::string reason;
    std::optional<std::vector<double>> gap;
  };

  struct SpeechCancellation {
    double at = 0;
    std::optional<PetIdleOutput> from;
  };
  struct MoodHold {
    std::string mood;
    double until = 0;
  };
  struct PendingHold {
    std::string mood;
    double at = 0;
  };
  struct MoodBlend {
    double at = 0;
    std::map<std::string, double> from;
  };
  struct Transition {
    double at = 0;
    std::string fromID;
    PetBodyRules::Persona p;
    PetBodyRules::PersonaFace pf;
  };
  struct CursorFocus {
    bool following = false;
    double duration = 0;
  };
  struct Point {
    double x = 0;
    double y = 0;
  };

  // Lists that nobody may drain are kept bounded: past these sizes the
  // oldest body events are dropped, and finished scheduled events are
  // compacted away.
  static constexpr std::size_t maximumBodyEvents = 1024;
  static constexpr std::size_t maximumEvents = 256;

  static const std::vector<std::string>& channels();
  static const std::vector<std::string>& faceKeys();

  PetIdleDirector(std::shared_ptr<PetBodyRules> rules, const std::string& persona, const std::string& mood,
                  const std::string& intensity, const std::string& seed, std::vector<Event> events = {},
                  double restingUntil = -1, std::optional<std::string> sticker = std::nullopt,
                  std::optional<std::string> baseMood = std::nullopt,
                  std::function<void(const ActionEvent&)> onAction = nullptr);

  // ---- pure helpers ----
  static std::map<std::string, double> faceTarget(const PetBodyRules& rules, const PetBodyRules::PersonaFace& pf,
                                                  const PetBodyRules::Face& f, double gain, double wYou);
  static std::map<std::string, double> restFaceTarget(const PetBodyRules& rules, const std::string& persona,
                                                      const std::string& mood, const std::string& intensity);
  std::string pick(const std::vector<std::pair<std::string, double>>& options);

  // ---- current values ----
  bool minimal() const noexcept { return minimal_; }
  void setMinimal(bool value);
  std::string effectivePersona() const;
  std::string faceMood() const;
  PetBodyRules::Persona P() const;
  PetBodyRules::PersonaFace PF() const;
  const PetBodyRules::Mood& M() const;
  const PetBodyRules::Face& F() const;
  const PetBodyRules::Tempo& T() const;
  PetBodyRules::PersonaFace minimalAdjusted(PetBodyRules::PersonaFace pf) const;
  std::vector<std::pair<std::string, double>> rest() const;
  bool isExpressionAction(const std::string& name) const { return expressionNames_.count(name) > 0; }

  // ---- body target, gain and habits ----
  double gain() const;
  double habit(const std::string& channel) const;
  std::map<std::string, double> bodyTarget() const;
  double random();
  double between(const std::vector<double>& range);
  double habitCooldown();
  std::string choose(const std::vector<std::string>& names, const std::map<std::string, double>* weights);

  // ---- mixing and quiet ranges ----
  std::vector<std::pair<std::string, double>> mix() const;
  std::vector<double> quietRange() const;
  double quietTime(double scale);

  // ---- body events and diagnostics ----
  void recordBody(NativePetBodyEvent event);
  void collectBodyEvents(const std::vector<NativePetBodyEvent>& events);
  // The recorded events, oldest first; empties the list.
  std::vector<NativePetBodyEvent> takeBodyEvents();
  kw::JSONValue diagnostics() const;

  // ---- speech planning and actions ----
  void planSpeech(const PetSpeechRequest& request);
  double push(const std::string& name, double at, double side, const std::string& reason,
              const PetSpeechAction* planned);

  // ---- commands ----
  void setMood(const std::string& mood, const std::string& intensity, bool logState);
  void setPersona(const std::string& name, std::optional<double> at = std::nullopt);
  void cancelInteractions();
  void cancelSpeech(double at);
  void react(const std::string& name, double at, double side);
  std::vector<std::string> reactionNames() const;

  // ---- the frame ----
  PetIdleOutput frame(double t, double dt, const PetInteractionInput& input);

  // ---- state (public as plain data: the renderer sets some fields before
  // each frame and reads others after it) ----
  std::function<void(const ActionEvent&)> onAction;
  std::vector<BurstStep> burst;
  std::vector<std::string> recent;
  std::string burstPersona;
  PetBodyRandom scheduleR;
  PetBodyRandom variationR;
  PetBodyRandom speechR;
  PetBodyRandom cooldownR;
  PetBodyRandom gazeR;
  std::unique_ptr<PetWaypoint> amplitudeEnvelope;
  std::map<std::string, std::unique_ptr<PetWaypoint>> drifts;
  std::vector<std::pair<PetBodyRules::PhysicsSway, std::unique_ptr<PetWaypoint>>> physics;
  std::string headGaze = "you";
  Point gazeJitter;
  Point headJitter;
  double greetAfter = -std::numeric_limits<double>::infinity();
  double leakAfter = -std::numeric_limits<double>::infinity();
  std::vector<std::shared_ptr<PetCompiledSpeech>> speechPlans;
  std::optional<SpeechCancellation> speechCancellation;
  std::optional<MoodHold> speechHold;
  std::optional<PendingHold> pendingHold;
  std::optional<std::string> legacyHoldMood;
  std::shared_ptr<PetCompiledSpeech> loggedSpeechPart;
  bool plannedSpeechOwnsMouth = false;
  std::shared_ptr<PetBodyRules> rulesPtr;
  const PetBodyRules& rules;
  std::vector<Event> events;
  double restingUntil = -1;
  std::optional<std::string> sticker;
  bool starCelebrated = false;
  std::string persona;
  std::string mood;
  std::string intensity;
  bool controlsGaze = false;
  bool quiet = false;
  bool still = false;
  std::optional<PetIdleOutput> lastOutput;
  std::optional<PetIdleOutput> minimalFrom;
  double minimalElapsed = 0;
  std::map<std::string, double> bodyState;
  std::optional<double> weatherScore;
  double blendedWeatherOffset = 0;
  std::string blendedMood;
  std::string blendedIntensity;
  std::optional<MoodBlend> moodBlend;
  std::optional<double> nodTime;
  double nodElapsed = 0;
  std::map<std::string, double> reshapes;
  std::optional<double> phaseTime;
  double breathPhase = 0;
  bool wasYielding = false;
  std::optional<std::string> lastPoolAction;
  std::uint32_t randomState = 0;
  std::map<std::string, double> cur;
  std::map<std::string, double> vel;
  std::string gaze = "you";
  double gazeUntil = 0;
  double stallUntil = 0;
  double nextBlink = 0;
  double blinkAt = -10;
  double doubleAt = std::numeric_limits<double>::infinity();
  double nextAction = 0;
  std::vector<Active> active;
  double eyeX = 0, eyeY = 0, microX = 0, microY = 0;
  double nextMicro = 0;
  std::int64_t readStep = 0;
  double wYou = 1;
  std::map<std::string, double> face;
  double time = 0;
  std::vector<NativePetBodyEvent> bodyEvents;
  std::set<std::size_t> startedReactions;
  bool transitionSwitched = false;
  bool transitionEnded = false;
  double snapshotSeconds = 0;
  std::int64_t windowActions = 0;
  std::string bodyMood;
  std::optional<std::string> bodySpeechMood;
  bool speechFaceActive = false;
  std::optional<std::string> lastSpeechBodyMood;
  std::optional<Transition> transition;
  std::unique_ptr<PetBodyInteractions> interactions;
  PetExpressionTriggers expressionTriggers;
  std::optional<PetIdleOutput> frozenPose;
  PetBodySurroundings surrounding;
  std::optional<PetSurroundingsInput> surroundings;
  CursorFocus cursorFocus;
  std::int64_t renderFPS = 0;
  std::optional<std::string> speechFrameMood;

 private:
  struct FrameState;

  // Frame stages, in pipeline order.
  void speechBookkeeping(FrameState& f, const PetInteractionInput& input);
  void transitionEvents(double t);
  void speechFaceEvents(FrameState& f, const PetInteractionInput& input);
  void plannedSpeechChannels(FrameState& f, double dt);
  void speechQueue(FrameState& f);
  void bodyTargetAndBlend(FrameState& f);
  void surroundingsStep(FrameState& f);
  void triggersStep(FrameState& f, const PetInteractionInput& input);
  void gazeChoice(FrameState& f);
  void headAndSpring(FrameState& f, double dt);
  void burstsStep(FrameState& f, const PetInteractionInput& input);
  void actionLayer(FrameState& f);
  void idleMotionAndFace(FrameState& f, double dt);
  void eyeMotion(FrameState& f, double dt);
  void blinks(FrameState& f);
  void assemble(FrameState& f, PetIdleOutput& out);
  void physicsAndFades(FrameState& f, double dt, const PetInteractionInput& input, PetIdleOutput& out);
  void finalOverlays(FrameState& f, PetIdleOutput& out);
  void snapshot(FrameState& f, double dt, const PetInteractionInput& input);

  const PetCompiledSpeech* currentPlan(double t) const;
  bool inCancelWindow(double t) const;
  double speechDuration(const std::string& key) const;
  std::vector<PetChain> eligibleChains(double t) const;
  std::string personaInEffect(double t) const;
  void compactEvents();

  bool minimal_ = false;
  std::set<std::string> expressionNames_;
};
