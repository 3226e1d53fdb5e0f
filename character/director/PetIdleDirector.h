#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/behaviour/PetBodyRandom.h"
#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetExpressionFrame.h"
#include "character/behaviour/PetInteractionRecords.h"
#include "character/behaviour/PetSurroundingsRecords.h"
#include "character/director/PetActionReason.h"
#include "character/director/PetCompiledSpeech.h"
#include "character/director/PetExpressionTriggers.h"
#include "character/director/PetIdleOutput.h"
#include "character/layers/PetBodyInteractions.h"
#include "character/layers/PetBodySurroundings.h"

namespace kw {

// How far a blink has shut the eyes (0 open, 1 shut) `elapsed` seconds into
// a blink of `duration` that spends `closeShare` of it closing; 0 outside it.
double petBlinkClosure(double elapsed, double duration, double closeShare);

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
//
// Every name it plays with (channels, parameters, reshapes, moods,
// personas, actions, gazes, reactions) is resolved once, when it is built,
// so that a frame reads arrays and allocates nothing, not even when it
// starts an action, a gaze or a reaction: the names a frame chooses and
// logs are views of the rules' own names or of the director's table of
// names (`name`), and the lists it fills keep their storage. Texts that
// arrive with a command are entered in that table by the command.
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

  // The names are the rules' own and outlive the director's frame.
  struct ActionEvent {
    std::string_view name;
    std::string_view reason;
    double t = 0;
    double d = 0;
  };

  // One running action.
  struct Active {
    std::string_view name;  // the rules' name, or one of the director's table
    double start = 0;
    double side = 1;
    double d = 0;
    double curveDuration = 0;
    double scale = 1;
    std::shared_ptr<const PetCompiledAction> curve;
    std::array<double, 3> peaks{};  // of "x", "y", "z", for the overshoot
    std::array<bool, 3> hasPeak{};  // whether that channel had a peak at all
    bool blink = false;
    PetActionReason reason = PetActionReason::scripted;
    bool varied = false;
    std::optional<double> until;
    bool expression = false;  // its name is an expression action
    bool away = false;        // one of the speech plan's look-away actions
    // A touch answer that a later tap makes stronger grows from `growFrom`
    // to `growTo` (when above 0) from `growSince` on, instead of jumping.
    double growFrom = 0;
    double growTo = 0;
    double growSince = 0;
  };

  struct BurstStep {
    std::optional<std::string_view> name;  // the rules' name
    PetActionReason reason = PetActionReason::commonPool;
    const std::vector<double>* gap = nullptr;  // the rules' own; none: the bursts' gap
  };

  // A reaction of the rules with its curve for each persona (null where it
  // has none) and the "cool-tsun" curve every persona falls back to.
  struct ReactionCurves {
    std::string_view name;  // the rules' name
    const PetBodyRules::Reaction* reaction = nullptr;
    std::vector<const PetBodyRules::Curve*> byPersona;
    const PetBodyRules::Curve* fallback = nullptr;
  };

  // A scheduled reaction or scripted event, with its reaction resolved; its
  // name is one of the director's table.
  struct ScheduledEvent {
    std::string_view name;
    double at = 0;
    std::optional<double> side;
    const ReactionCurves* reaction = nullptr;  // none: it never plays
    bool started = false;                      // its start was logged
  };

  struct Point {
    double x = 0;
    double y = 0;
  };

  // The body target: the six body channels followed by the shaping values.
  struct BodyTarget {
    enum Key : std::size_t { x, y, z, lean, turn, slump, nodOff, amp, depth, sway, stiffness, actionScale, count };
    std::array<double, count> values{};

    double& operator[](Key key) noexcept { return values[key]; }
    double operator[](Key key) const noexcept { return values[key]; }
    // By name ("x", ..., "nodOff", "amp", ...); throws std::out_of_range.
    double at(std::string_view name) const;
    bool operator==(const BodyTarget&) const = default;
  };

  // The face values of `rest`, in its order.
  struct FaceValues {
    enum Key : std::size_t { eyes, mouth, brow, open, blush, asym, wink, shimmer, eyeY, tear, count };
    std::array<double, count> values{};

    double& operator[](Key key) noexcept { return values[key]; }
    double operator[](Key key) const noexcept { return values[key]; }
    // By name; throws std::out_of_range.
    double at(std::string_view name) const;
    static std::string_view name(Key key) noexcept;
    bool operator==(const FaceValues&) const = default;
  };

  // ---- the director's state, by concern ----

  // What the renderer sets before each frame.
  struct Controls {
    bool quiet = false;
    bool still = false;
    bool minimal = false;
    std::optional<PetSurroundingsInput> surroundings;
    std::optional<double> weatherScore;
    std::optional<std::string> bodySpeechMood;
    std::optional<std::string_view> bodySpeechMoodName;  // the same, in the director's table
  };

  // The seeded streams: one per concern, so that one never shifts another.
  struct Streams {
    PetBodyRandom schedule;           // bursts, quiet times and weighted choices
    PetBodyRandom variation;          // action duration, amplitude and blink
    PetBodyRandom speech;             // handed to every compiled speech plan
    PetBodyRandom cooldown;           // habit cool-downs
    PetBodyRandom gaze;               // gaze choices
    std::uint32_t own = 0;            // the director's own generator (`random`)
    PetWaypoint envelope;             // the slow amplitude envelope
    std::vector<PetWaypoint> drifts;  // "x", "z", "lean"
    std::vector<std::pair<PetBodyRules::PhysicsSway, PetWaypoint>> physics;
    PetBodyRandom rhythm;  // each breath's and nod-off cycle's own length and depth
  };

  // Personas and moods are held by their position in the rules' lists
  // (`personaName`, `moodName` give the names back); only names the rules
  // know get there.
  using PersonaIndex = std::size_t;
  using MoodIndex = std::size_t;

  struct Transition {
    double at = 0;
    PersonaIndex from = 0;
    std::string_view kind;           // "from:to", in the director's table
    PetBodyRules::Persona persona;   // the persona left, as it was shown
    PetBodyRules::PersonaFace face;  // and its face
  };
  struct MoodBlend {
    double at = 0;
    BodyTarget from;
  };
  // The persona, mood and intensity asked for, and the blends toward them.
  struct PersonaAndMood {
    PersonaIndex persona = 0;
    MoodIndex mood = 0;
    std::string intensity;
    double intensityValue = 0;  // its value in the rules' intensity table
    double weatherContour = 0;  // its weather contour (0 without one)
    std::string bodyMood;       // the mood last logged; part of every body event
    std::string_view stage;     // "bodyMood:intensity", in the director's table
    std::optional<Transition> transition;
    bool transitionSwitched = false;
    bool transitionEnded = false;
    MoodIndex blendedMood = 0;
    double blendedIntensityValue = 0;
    double blendedWeatherOffset = 0;
    std::optional<MoodBlend> moodBlend;
  };

  // The body spring, breathing, nodding off, the face and its reshapes.
  struct Motion {
    BodyTarget body;              // the blended body target the spring steers toward
    std::array<double, 6> cur{};  // spring positions of the six body channels
    std::array<double, 6> vel{};  // and their velocities
    std::optional<double> phaseTime;
    double breathPhase = 0;
    double breathCycle = 0;   // the whole turns of `breathPhase`: a new breath draws its own length and depth
    double breathPeriod = 1;  // this breath's length, as a multiple of the tempo's
    double breathDepth = 1;   // and its depth
    std::optional<double> nodTime;
    double nodElapsed = 0;
    double nodCycleStart = 0;   // of `nodElapsed`, where the running nod-off cycle began
    double nodCyclePeriod = 0;  // that cycle's length (seconds); 0 before the first

    FaceValues face;
    PetSlotValues reshapes;  // by the reshape slots
  };

  // Where the character looks, how its eyes get there, and its blinks.
  struct Eyes {
    std::string_view gaze = "you";                   // the rules' name
    const PetBodyRules::Gaze* gazeRecord = nullptr;  // of `gaze`
    double gazeUntil = 0;
    std::string_view headGaze = "you";
    const PetBodyRules::Gaze* headGazeRecord = nullptr;  // of `headGaze`; "work" reads the work point
    Point gazeJitter;
    Point headJitter;
    double stallUntil = 0;
    double greetAfter = -std::numeric_limits<double>::infinity();
    double youLeftAt = 0;    // when the gaze last left the user
    bool greetOwed = false;  // the user came back from an absence and has not been greeted
    double leakAfter = -std::numeric_limits<double>::infinity();
    double eyeX = 0, eyeY = 0, microX = 0, microY = 0;
    double nextMicro = 0;
    std::int64_t readStep = 0;
    double wYou = 1;
    double nextBlink = 0;
    double blinkAt = -10;
    double doubleAt = std::numeric_limits<double>::infinity();
    bool controlsGaze = false;
  };

  // Bursts, running actions and scheduled reactions.
  struct Actions {
    std::vector<BurstStep> burst;
    PersonaIndex burstPersona = 0;
    std::vector<std::string_view> recent;
    double nextAction = 0;
    std::vector<Active> active;
    std::vector<ScheduledEvent> events;
    std::optional<std::string_view> lastPoolAction;
    std::int64_t windowActions = 0;
    bool wasYielding = false;
    // The times of the latest taps, oldest first, for how strongly the next
    // one is answered.
    std::array<double, 8> tapTimes{};
    std::size_t tapTimesCount = 0;
  };

  struct SpeechCancellation {
    double at = 0;
    std::optional<PetIdleOutput> from;
  };
  struct MoodHold {
    MoodIndex mood = 0;
    double until = 0;
  };
  struct PendingHold {
    MoodIndex mood = 0;
    double at = 0;
  };
  // Planned and live speech, and the speech face.
  struct Speech {
    std::vector<std::shared_ptr<PetCompiledSpeech>> plans;
    std::optional<SpeechCancellation> cancellation;
    std::optional<MoodHold> hold;
    std::optional<PendingHold> pendingHold;
    std::optional<MoodIndex> legacyHoldMood;
    std::shared_ptr<PetCompiledSpeech> loggedPart;
    bool plannedOwnsMouth = false;
    std::optional<MoodIndex> frameMood;
    bool faceActive = false;
    std::optional<std::string_view> lastBodyMood;  // in the director's table
  };

  // The outputs kept from frame to frame, resting and the star sticker.
  struct Pose {
    // The last frame's output, in storage made with the director so that
    // keeping it allocates nothing; none before the first frame.
    PetIdleOutput lastOutput;
    bool hasLastOutput = false;
    std::optional<PetIdleOutput> minimalFrom;
    double minimalElapsed = 0;
    bool frozen = false;
    PetIdleOutput frozenPose;  // meaningful while `frozen`
    double restingUntil = -1;
    std::optional<std::string> sticker;
    bool starCelebrated = false;
  };

  struct CursorFocus {
    bool following = false;
    double duration = 0;
  };

  // How long a touch answer takes to grow to a later tap's strength (seconds).
  static constexpr double answerGrowth = 0.15;
  // The share of a touch answer's length during which a later tap makes it
  // grow; after it the answer lets go and a new one starts.
  static constexpr double answerHold = 0.6;

  // Lists that nobody may drain are kept bounded: past these sizes the
  // oldest body events are dropped, and finished scheduled events are
  // compacted away.
  static constexpr std::size_t maximumBodyEvents = 1024;
  static constexpr std::size_t maximumEvents = 256;
  // How long the active frame rate outlasts what asked for it (seconds):
  // long enough to bridge the pauses between taps or words, so that the
  // rate does not flap; the body's speed extends it while it settles.
  static constexpr double activeRateHold = 1.0;

  static const std::vector<std::string>& channels();
  static const std::vector<std::string>& faceKeys();

  PetIdleDirector(std::shared_ptr<PetBodyRules> rules, const std::string& persona, const std::string& mood,
                  const std::string& intensity, const std::string& seed, std::vector<Event> events = {},
                  double restingUntil = -1, std::optional<std::string> sticker = std::nullopt,
                  std::optional<std::string> baseMood = std::nullopt,
                  std::function<void(const ActionEvent&)> onAction = nullptr);
  ~PetIdleDirector();
  PetIdleDirector(const PetIdleDirector&) = delete;
  PetIdleDirector& operator=(const PetIdleDirector&) = delete;

  // ---- pure helpers ----
  static FaceValues faceTarget(const PetBodyRules& rules, const PetBodyRules::PersonaFace& pf,
                               const PetBodyRules::Face& f, double gain, double wYou);
  static FaceValues restFaceTarget(const PetBodyRules& rules, const std::string& persona, const std::string& mood,
                                   const std::string& intensity);
  std::string pick(const std::vector<std::pair<std::string, double>>& options);
  // The same draw over names the caller keeps.
  std::string_view pick(std::span<const std::pair<std::string_view, double>> options);

  // ---- what the renderer sets before each frame ----
  bool minimal() const noexcept { return controls_.minimal; }
  // Switching starts the fade from the last output.
  void setMinimal(bool value);
  void setQuiet(bool value) noexcept { controls_.quiet = value; }
  void setStill(bool value) noexcept { controls_.still = value; }
  void setSurroundings(std::optional<PetSurroundingsInput> surroundings) {
    controls_.surroundings = std::move(surroundings);
  }
  void setWeatherScore(std::optional<double> score) noexcept { controls_.weatherScore = score; }
  void setBodySpeechMood(std::optional<std::string> mood);
  const Controls& controls() const noexcept { return controls_; }

  // ---- current values ----
  const std::string& personaName(PersonaIndex persona) const;
  const std::string& moodName(MoodIndex mood) const;
  const std::string& persona() const { return personaName(personaAndMood_.persona); }
  const std::string& moodName() const { return moodName(personaAndMood_.mood); }
  const std::string& intensity() const noexcept { return personaAndMood_.intensity; }
  const std::string& effectivePersona() const;
  const std::string& faceMood() const;
  // The persona and persona face in effect (blended while a persona change
  // runs), and the mood, face and tempo of the face mood.
  const PetBodyRules::Persona& currentPersona() const noexcept { return *currentPersona_; }
  const PetBodyRules::PersonaFace& currentPersonaFace() const noexcept { return *currentPersonaFace_; }
  const PetBodyRules::Mood& currentMood() const;
  const PetBodyRules::Face& currentFace() const;
  const PetBodyRules::Tempo& currentTempo() const;
  PetBodyRules::PersonaFace minimalAdjusted(PetBodyRules::PersonaFace pf) const;
  std::vector<std::pair<std::string, double>> rest() const;
  bool isExpressionAction(std::string_view name) const;
  double time() const noexcept { return time_; }

  // ---- body target, gain and habits ----
  double gain() const;
  double habit(const std::string& channel) const;
  BodyTarget bodyTarget() const;
  double random();
  double between(const std::vector<double>& range);
  double habitCooldown();
  // One of `names` (empty when there are none), weighted, recent ones less.
  std::string_view choose(const std::vector<std::string>& names, const std::map<std::string, double>* weights);

  // ---- mixing and quiet ranges ----
  std::vector<std::pair<std::string, double>> mix() const;
  // The same into `list`, with the rules' names.
  void mixInto(std::vector<std::pair<std::string_view, double>>& list) const;
  std::array<double, 2> quietRange() const;
  double quietTime(double scale);

  // ---- body events and diagnostics ----
  // Records an event with the persona and stage of now; its texts are
  // entered in the director's table.
  void recordBody(const NativePetBodyEvent& event);
  // The recorded events, oldest first; empties the list.
  std::vector<NativePetBodyEvent> takeBodyEvents();
  // The recorded events, oldest first, as copies.
  std::vector<NativePetBodyEvent> bodyEvents() const;
  bool hasBodyEvents() const noexcept { return !bodyEvents_.empty(); }
  kw::JSONValue diagnostics() const;

  // ---- speech planning and actions ----
  void planSpeech(const PetSpeechRequest& request);
  double push(std::string_view name, double at, double side, PetActionReason reason, const PetSpeechAction* planned);

  // ---- commands ----
  void setMood(const std::string& mood, const std::string& intensity, bool logState);
  void setPersona(const std::string& name, std::optional<double> at = std::nullopt);
  void cancelInteractions();
  void cancelSpeech(double at);
  void react(const std::string& name, double at, double side);
  std::vector<std::string> reactionNames() const;

  // ---- the frame ----
  // One frame at time t. The output belongs to the director and holds until
  // the next frame; its names are `outputNames()`.
  const PetIdleOutput& frame(double t, double dt, const PetInteractionInput& input);
  const PetOutputNames& outputNames() const noexcept { return outputNames_; }

  // ---- what the renderer and the tools read after a frame ----
  bool controlsGaze() const noexcept { return eyes_.controlsGaze; }
  bool plannedSpeechOwnsMouth() const noexcept { return speech_.plannedOwnsMouth; }
  std::int64_t renderFPS() const noexcept { return renderFPS_; }
  std::string_view gaze() const noexcept { return eyes_.gaze; }
  const CursorFocus& cursorFocus() const noexcept { return cursorFocus_; }

  // ---- the state, for diagnostics and tests ----
  const PetBodyRules& rules() const noexcept { return rules_; }
  const Streams& streams() const noexcept { return streams_; }
  const PersonaAndMood& personaAndMood() const noexcept { return personaAndMood_; }
  const Motion& motion() const noexcept { return motion_; }
  const Eyes& eyes() const noexcept { return eyes_; }
  const Actions& actions() const noexcept { return actions_; }
  const Speech& speech() const noexcept { return speech_; }
  const Pose& pose() const noexcept { return pose_; }
  const PetExpressionTriggers& expressionTriggers() const noexcept { return expressionTriggers_; }
  double snapshotSeconds() const noexcept { return snapshotSeconds_; }

  // What the director resolves when it is built, and the values of one
  // frame; both are defined in PetIdleDirectorFrameState.h for the
  // director's own files.
  struct Resolved;
  struct FrameState;

 private:
  friend class PetIdleDirectorProbe;  // tests set state through it

  // Frame stages, in pipeline order.
  void speechBookkeeping(FrameState& f, const PetInteractionInput& input);
  void transitionEvents(double t);
  void speechFaceEvents(FrameState& f);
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
  // Advances the breath by the frame and sets `f.breathSin`.
  void breathStep(FrameState& f);
  // The nod-off pose (head y offset, eye factor) at the motion's nod time,
  // each cycle of its own length.
  std::pair<double, double> nodOffPose();
  // A touch answer's scale for a tap at t, which it records.
  double tapScale(double t);
  void assemble(FrameState& f, PetIdleOutput& out);
  void physicsAndFades(FrameState& f, double dt, PetIdleOutput& out);
  void finalOverlays(FrameState& f, PetIdleOutput& out);
  void snapshot(FrameState& f, double dt, const PetInteractionInput& input);

  static FaceValues restFaceTarget(const PetBodyRules& rules, const PetBodyRules::Persona& p,
                                   const PetBodyRules::PersonaFace& pf, const PetBodyRules::Mood& m,
                                   const PetBodyRules::Face& face, bool warm, double intensity);
  // Moves the clock, and with it the persona blend every frame reads.
  void setTime(double t);
  // `changed`: the persona or its transition changed, not only the clock.
  void refreshPersona(bool changed = false);
  void setIntensity(const std::string& intensity);
  bool inCancelWindow(double t) const;
  bool reacting() const;
  // Into `chains_`.
  const std::vector<const PetChain*>& eligibleChains(double t);
  PersonaIndex effectivePersonaIndex() const;
  PersonaIndex personaInEffect(double t) const;
  MoodIndex faceMoodIndex() const;
  void compactEvents();
  void endSpeechFace();
  const PetBodyRules::Gaze& gazePoint(std::string_view name) const;
  const PetBodyRules::Action* actionNamed(std::string_view name) const;
  // `text` as one of the director's table: the same view for the same text
  // for the director's life. Allocates only for a text it has not seen.
  std::string_view name(std::string_view text);
  // Each event records its texts as literals, the rules' names or names of
  // the director's table: recording allocates nothing.
  void recordBody(PetLayerEvent record);
  PetLayerEvent recordOf(const NativePetBodyEvent& event);
  PetLayerEvent recordOf(const PetLayerEvent& event);
  // Records the layers' events (a speech event with the face's mood) and
  // empties their lists.
  template <class Layer>
  void collectBodyEvents(Layer& layer);
  void setStage();
  void addEvent(std::string_view name, double at, std::optional<double> side);

  std::shared_ptr<PetBodyRules> rulesPtr_;
  const PetBodyRules& rules_;
  std::unique_ptr<Resolved> resolved_;
  PetOutputNames outputNames_;
  std::function<void(const ActionEvent&)> onAction_;

  double time_ = 0;
  Controls controls_;
  Streams streams_;
  PersonaAndMood personaAndMood_;
  Motion motion_;
  Eyes eyes_;
  Actions actions_;
  Speech speech_;
  Pose pose_;

  const PetBodyRules::Persona* currentPersona_ = nullptr;
  const PetBodyRules::PersonaFace* currentPersonaFace_ = nullptr;
  // The persona between two while a change runs: one for before the action
  // pool switches and one for after, each filled when the change starts so
  // that blending into it allocates nothing.
  std::array<PetBodyRules::Persona, 2> blendedPersonas_;
  PetBodyRules::PersonaFace blendedPersonaFace_;
  std::array<double, 6> personaBase_{};  // the current persona's base of the six body channels

  std::unique_ptr<PetBodyInteractions> interactions_;
  PetExpressionTriggers expressionTriggers_;
  PetBodySurroundings surroundingsLayer_;
  CursorFocus cursorFocus_;
  std::int64_t renderFPS_ = 0;
  // The raised rate stays until this time on the director's clock.
  double rateHeldUntil_ = -std::numeric_limits<double>::infinity();
  std::int64_t heldFPS_ = 0;
  double snapshotSeconds_ = 0;
  std::vector<PetLayerEvent> bodyEvents_;
  std::set<std::string, std::less<>> names_;  // the director's table of names

  // Per-frame working storage, kept so that frames reuse it.
  PetIdleOutput output_;
  PetInteractionOutput interactionOutput_;
  PetSurroundingsOutput surroundingsOutput_;
  PetSlotValues stickers_;
  PetSlotValues meshStickers_;
  std::vector<double> layer_;
  std::vector<PetExpressionFrame> expressionFrames_;
  std::vector<std::pair<PetSlot, double>> channelValues_;
  std::vector<std::pair<std::string_view, double>> gazeMix_;
  std::vector<double> weights_;
  std::vector<const PetChain*> chains_;
  std::vector<PetExpressionTriggers::Event> triggered_;
};

}  // namespace kw
