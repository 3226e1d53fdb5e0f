#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/behaviour/PetBodyExpression.h"
#include "character/behaviour/PetBodyRecords.h"
#include "character/behaviour/PetExpressionFrame.h"
#include "character/behaviour/PetExpressionRules.h"
#include "character/behaviour/PetFaceBlend.h"
#include "character/behaviour/PetInteractionRules.h"
#include "character/behaviour/PetLivelinessRules.h"
#include "character/behaviour/PetMeshRules.h"
#include "character/behaviour/PetSlots.h"
#include "character/behaviour/PetSurroundingsRules.h"

namespace kw {

// The character's body rules document ("pet-body/pet-body.json") in memory:
// every section, the compiled form of every formula it holds, and the slot
// tables of every name its curves write to. Built once by `load`, then
// shared read-only by the director, the triggers, the speech planner and
// the behaviour layers; only the expression cache grows later (the speech
// planner adds the gesture texts it generates), so all use stays on the
// thread that drives the character.
class PetBodyRules {
 public:
  using Persona = PetBodyPersona;
  using PersonaFace = PetBodyPersonaFace;
  using Mood = PetBodyMood;
  using Face = PetBodyFace;
  using Tempo = PetBodyTempo;
  using Energy = PetBodyEnergy;
  using Gaze = PetBodyGaze;
  using Action = PetBodyAction;
  using Reaction = PetBodyReaction;
  using Curve = PetBodyCurve;
  using PhysicsSway = PetBodyPhysicsSway;
  using SpeechMoodHold = PetBodySpeechMoodHold;
  using Engine = PetBodyEngine;

  // The sections, in the order the document is decoded.
  PetReshapeRules reshapes;
  PetMeshStickerRules meshStickers;
  PetNodOffRules nodOff;
  SpeechMoodHold speechMoodHold;
  std::map<std::string, PetExpressionEntry> expressions;
  PetExpressionRules expressionRules;
  PetBurstRules bursts;
  PetActionVariation actionVariation;
  PetGazeVariation gazeVariation;
  PetIdleDrift idleDrift;
  PetSpeechPlanRules speechPlan;
  std::vector<std::string> commonPool;
  std::map<std::string, std::map<std::string, double>> commonWeights;
  std::vector<PetChain> chains;
  PetWorkGazeRules workGaze;
  PetTypingRules typing;
  PetIdleRules idle;
  PetNightRules night;
  PetCursorRules cursor;
  PetFrameRateRules frameRate;
  PetRestStickerRules restStickers;
  PetStingRules sting;
  PetReminderRules reminder;
  PetCarryRules carry;
  PetThinkingRules thinking;
  PetCoaxRules coax;
  PetPersonaTransitionRules personaTransition;
  PetSpeechRules speech;
  std::map<std::string, double> weatherContour;
  std::int64_t schemaVersion = 0;
  std::vector<PhysicsSway> physicsSway;
  std::map<std::string, double> intensity;
  std::vector<std::string> warmMoods;
  double eyeDegrees = 0;
  std::map<std::string, Tempo> tempo;
  std::map<std::string, Energy> energy;
  std::map<std::string, Gaze> gaze;
  std::vector<PetBodyNamed<Persona>> personaEntries;  // "personas", file order
  std::vector<PetBodyNamed<Mood>> moodEntries;        // "moods", file order
  std::map<std::string, PersonaFace> personaFace;
  std::map<std::string, Face> faces;
  Engine engine;
  std::map<std::string, Action> actions;
  std::map<std::string, Reaction> reactions;
  PetRhythmRules rhythm;  // optional in the document

  // Formula text -> compiled tree; every distinct text is compiled once.
  // Entries are never replaced or removed, so a pointer to one stays valid
  // for the life of the rules.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, PetBodyExpression, TextHash, std::equal_to<>> compiledExpressions;

  // The slot tables of every name the curves write to: the action layer's
  // channels, the model parameters (stickers, targets, offsets, physics
  // inputs and the pose's own), the face reshapes and the mesh stickers.
  // Each table begins with its fixed names (PetLayerChannel,
  // PetPoseParameter, petReshapeKeys, petMeshStickerNames) in that order.
  struct SlotTables {
    std::shared_ptr<const PetSlotNames> channels;
    std::shared_ptr<const PetSlotNames> parameters;
    std::shared_ptr<const PetSlotNames> reshapes;
    std::shared_ptr<const PetSlotNames> meshStickers;
  };
  SlotTables slots;

  // The event that reports the load; a successful load fills it from the file.
  NativePetBodyEvent bodyRulesEvent{"pet.rules", "info", std::nullopt, std::nullopt, std::nullopt, "loaded"};

  // Reads, decodes and checks the document. Throws the read error
  // (std::system_error), the JSON or decoding error (kw::JSONError,
  // PetDecodingError), or PetBodyExpression::Failure with the first problem.
  static std::shared_ptr<PetBodyRules> load(const std::filesystem::path& file);
  // The same for bytes already in memory.
  static std::shared_ptr<PetBodyRules> loadData(std::string_view bytes);
  // Decoding alone: every section, no checks, an empty expression cache.
  static std::shared_ptr<PetBodyRules> decode(const kw::JSONValue& document);

  // The personas and moods as (name, record) pairs in file order.
  const std::vector<PetBodyNamed<Persona>>& personas() const noexcept { return personaEntries; }
  const std::vector<PetBodyNamed<Mood>>& moods() const noexcept { return moodEntries; }
  const Persona* findPersona(std::string_view name) const noexcept;
  const Mood* findMood(std::string_view name) const noexcept;

  // Compiles every text of the map that is not compiled yet; throws the
  // language's Failure for a text that does not compile.
  void cache(const PetExpressionMap& texts);
  void cacheText(const std::string& text);
  // Checks that a present face blend names a known mood with a face, then
  // compiles its weight.
  void cacheFace(const std::optional<PetFaceBlend>& blend);

  // The compiled tree of a text, or nullptr when it was never compiled.
  const PetBodyExpression* compiled(std::string_view text) const noexcept;
  // Every channel's formula evaluated with (t, d, s, w), by channel name. A
  // text that was never compiled is a programming error; its channel reads
  // 0. The frame reads the compiled curves instead, by slot.
  std::map<std::string, double> evaluate(const PetExpressionMap& channels, double t, double d, double s,
                                         double w) const;
  // One action at time t into it, with its duration d and side s: the frame
  // of its `compiled` form.
  PetExpressionFrame evaluateAction(const Action& action, double t, double d, double s) const noexcept {
    return PetExpressionFrame::of(action.compiled, t, d, s);
  }

  // Interns every name the curves write to into `slots` and fills the
  // `compiled` form of every curve of the document. `load` calls it last;
  // code that edits the curves of loaded rules calls it again, before it
  // builds a director on them.
  void compile();
  // A map of formula texts against one slot table, in key order. A text
  // that was never compiled is a programming error and reads 0; a name the
  // table lacks is left out (no slot of it is ever read).
  PetCompiledChannels compileChannels(const PetExpressionMap& texts, const PetSlotNames& names) const;
  // An action against the tables, as `compile` fills its `compiled`.
  PetCompiledAction compileAction(const Action& action) const;

  // The checks of the liveliness sections (the last check of loading);
  // compiles the speech curves.
  void validateLiveliness();
  // The names and values that later code relies on without a guard.
  void validateReferences() const;

 private:
  void validate();
};

}  // namespace kw
