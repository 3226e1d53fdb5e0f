#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetInteractionRecords.h"
#include "character/behaviour/PetSlots.h"
#include "character/behaviour/PetSurroundingsRecords.h"
#include "character/director/PetIdleDirector.h"
#include "support/json/JSONValue.h"

namespace kw {

// Model parameter id -> value, as the character view blends and stages
// them (also declared by PetRenderer.h).
using PetParameterMap = std::map<std::string, float>;

// The character view's one door to the behaviour director: the view asks
// for what it needs in its own terms, and only this file knows how the
// director holds its state and its output.
class PetViewDirector {
 public:
  // The idle director of the view: seed "native-idle", no scheduled
  // events, resting until -1, no sticker; its action handler keeps the
  // actions each frame starts, so that the view can move the limbs with
  // them.
  PetViewDirector(std::shared_ptr<PetBodyRules> rules, const std::string& persona, const std::string& mood,
                  const std::string& intensity, std::optional<std::string> baseMood);
  ~PetViewDirector();
  PetViewDirector(const PetViewDirector&) = delete;
  PetViewDirector& operator=(const PetViewDirector&) = delete;

  const PetBodyRules& rules() const noexcept;
  const std::shared_ptr<PetBodyRules>& sharedRules() const noexcept { return rules_; }

  // ---- what the view sets before a frame ----
  void setStill(bool still);
  void setMinimal(bool minimal);
  void setQuiet(bool quiet);
  void setSurroundings(std::optional<PetSurroundingsInput> input);
  const std::optional<PetSurroundingsInput>& surroundings() const noexcept;
  void setWeatherScore(std::optional<double> score);
  void setBodySpeechMood(std::optional<std::string> mood);

  // ---- the frame ----
  // One director frame; its output replaces `output()`.
  void frame(double t, double dt, const PetInteractionInput& input);
  // The output of the last frame (every slot absent before the first). It
  // belongs to the director and holds until the next frame.
  const PetIdleOutput& output() const noexcept { return *output_; }
  // The actions the director started (in frames or by commands) since the
  // view last cleared them, oldest first; the names outlive the director.
  const std::vector<PetIdleDirector::ActionEvent>& startedActions() const noexcept { return started_; }
  void clearStartedActions() noexcept { started_.clear(); }

  // ---- what the view reads ----
  const std::string& persona() const;
  const std::string& mood() const;
  const std::string& intensity() const;
  const std::string& bodyMood() const;
  double time() const noexcept;
  // The persona the body shows: the one a persona change leaves until the
  // rules' switch point has passed, else the current one.
  std::string personaShown() const;
  // A planned speech whose window holds the director's time.
  bool speechPlanPlaying() const;
  bool plannedSpeechOwnsMouth() const noexcept;
  bool cursorFollowing() const noexcept;
  double cursorDuration() const noexcept;
  std::int64_t renderFPS() const noexcept;
  // The queued reaction events running at the director's time.
  std::vector<std::string> runningReactions() const;
  // Whether `name` is a reaction or an action of the rules.
  bool reactsTo(const std::string& name) const;
  // Moves the director's waiting body events to the end of `into`.
  void takeBodyEvents(std::vector<NativePetBodyEvent>& into);
  JSONValue diagnostics() const;

  // ---- commands ----
  void setMood(const std::string& mood, const std::string& intensity, bool logState);
  void setPersona(const std::string& persona, double at);
  void react(const std::string& name, double at, double side);
  void cancelInteractions();
  void cancelSpeech(double at);
  // Throws PetBodyExpression::Failure.
  void planSpeech(std::vector<PetSpeechSegment> segments, double frameStep, double at, double audioDelay,
                  std::optional<double> gap);

  // ---- reading the last output ----
  // The idle parameter target: the output mirrored for the facing, the
  // after-physics values laid over the others, "Param101" always present.
  void idleParameters(bool facesLeft, PetParameterMap& into) const;
  // The same for the parameters a test puts in place of the director's
  // output: its ids beginning with "ParamBodyAngle" after physics, the
  // others before.
  static void overrideParameters(const std::map<std::string, double>& parameters, bool facesLeft,
                                 PetParameterMap& into);
  // The target without a director: "Param101" alone.
  static void restParameters(PetParameterMap& into);
  // Calls f(id, value) for each physics input, mirrored for the facing, in
  // the order of the ids.
  template <class F>
  void forEachPhysicsInput(bool facesLeft, F&& f) const {
    forEachByName(mapped(facesLeft).physicsInput, f);
  }
  // Calls f(id, value) for each value added after physics, as produced
  // (not mirrored), in the order of the ids.
  template <class F>
  void forEachPostAdd(F&& f) const {
    forEachByName(output_->postAdd, f);
  }
  // The face mesh frame in the bridge's fixed order; 0 for a missing key.
  void faceMeshFrame(std::array<double, 15>& reshapes, std::array<double, 5>& stickers) const;
  // "ParamMouthOpenY" before physics, 0 when missing.
  double mouthOpen() const noexcept;

 private:
  template <class F>
  static void forEachByName(const PetSlotValues& values, F& f) {
    if (values.empty()) return;
    const PetSlotNames& names = values.names();
    for (PetSlot slot : names.inNameOrder()) {
      if (values.has(slot)) f(names.name(slot), values.valueOr(slot, 0.0));
    }
  }
  static void idleParameters(const PetIdleOutput& mirrored, PetParameterMap& into);
  // The last output mirrored for the facing, in storage kept between frames.
  const PetIdleOutput& mapped(bool facesLeft) const;

  std::shared_ptr<PetBodyRules> rules_;
  std::vector<PetIdleDirector::ActionEvent> started_;
  std::unique_ptr<PetIdleDirector> director_;
  PetIdleOutput empty_;
  const PetIdleOutput* output_ = &empty_;
  mutable PetIdleOutput mapped_;
  // The slots of the bridge's face mesh keys, resolved once; none where
  // the rules do not name that key.
  std::array<std::optional<PetSlot>, 15> reshapeSlots_{};
  std::array<std::optional<PetSlot>, 5> stickerSlots_{};
};

}  // namespace kw
