#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "character/director/PetIdleDirector.h"

namespace kw {

// What the director resolves once, when it is built, from its rules: every
// mood and persona with the records and numbers a frame reads of it, how
// each action-layer channel combines, and the per-slot facts of the pose.
// Pointers point into the director's own rules, which outlive it.
struct PetIdleDirector::Resolved {
  static constexpr std::size_t reshapeKeys = 15;

  struct MoodEntry {
    const std::string* name = nullptr;
    const PetBodyRules::Mood* mood = nullptr;
    const PetBodyRules::Face* face = nullptr;
    const PetBodyRules::Tempo* tempo = nullptr;
    const PetBodyRules::Energy* energy = nullptr;
    bool warm = false;    // one of the warm moods
    bool quick = false;   // a "quick" tempo: it may double its blinks
    bool broken = false;  // a "broken" tempo: its blinks last longer
    double nodOff = 0;
    std::array<double, 6> push{};  // its pushes on the six body channels
    // The zero reshapes with the mood's reshapes over them (the fifteen
    // keys), and every reshape of the mood by slot.
    std::array<double, reshapeKeys> reshapeGoal{};
    std::vector<std::pair<PetSlot, double>> reshapes;
    const std::map<std::string, double>* commonWeights = nullptr;
  };

  struct PersonaEntry {
    const std::string* name = nullptr;
    const PetBodyRules::Persona* persona = nullptr;
    const PetBodyRules::PersonaFace* face = nullptr;
  };

  // How a value joins the action layer (the combination table).
  enum class Combine : std::uint8_t { eyes, still, wink, gazeWeight, face, rest, other };

  Resolved(const PetBodyRules& rules, const std::optional<std::string>& sticker);

  std::optional<MoodIndex> findMood(std::string_view name) const;
  std::optional<PersonaIndex> findPersona(std::string_view name) const;

  std::vector<MoodEntry> moods;
  std::vector<PersonaEntry> personas;
  MoodIndex neutral = 0;
  PersonaIndex coolTsun = 0;
  std::map<std::string, ReactionCurves, std::less<>> reactions;
  // The rules' actions and gaze points by their names, found by any view.
  std::map<std::string_view, const PetBodyRules::Action*, std::less<>> actions;
  std::map<std::string_view, const PetBodyRules::Gaze*, std::less<>> gazes;
  // The most names a weighted choice draws among, and the longest burst.
  std::size_t mostChoices = 0;
  std::size_t longestBurst = 0;
  std::set<std::string, std::less<>> expressionNames;

  // By action-layer channel slot.
  std::vector<Combine> combine;
  std::vector<std::uint8_t> bodyChannel;
  // By parameter slot: the sign and limit of an expression offset.
  std::vector<double> offsetSign;
  std::vector<double> offsetLimit;
  // By reshape slot: whether the larger magnitude wins ("...Out", "...In")
  // rather than the larger value.
  std::vector<std::uint8_t> magnitudeWins;

  std::shared_ptr<const PetSlotNames> parameters;  // the rules' own, or with the sticker added
  std::vector<PetSlot> physicsSlots;
  std::optional<PetSlot> stickerSlot;
  bool starSticker = false;      // the sticker is "Param81", which grows the star
  bool restStarSticker = false;  // the sticker is the rest stickers' star

  PetSlot smileEyes = 0;
  const PetBodyRules::Gaze* youGaze = nullptr;
  const PetBodyRules::Gaze* workGaze = nullptr;

  double cancelRelease = 0;
  double afterPause = 0;
  double speechGap = 0;
  double asideMouthMultiplier = 0;
  double asideLetGo = 0;
  double asideLookThreshold = 0;

  std::vector<std::int64_t> burstSizes;
  std::vector<double> burstSizeWeights;
  std::vector<PetActionReason> sourceReasons;
  std::vector<double> sourceWeights;
};

// The values that live for one frame of the director, shared by its
// stages; the lists and maps are the director's, reused from frame to frame.
struct PetIdleDirector::FrameState {
  FrameState(PetInteractionOutput& interaction, std::vector<double>& actionLayer, PetSlotValues& frameStickers,
             PetSlotValues& frameMeshStickers, std::vector<PetExpressionFrame>& frames)
      : io(interaction),
        layer(actionLayer),
        stickers(frameStickers),
        meshStickers(frameMeshStickers),
        expressionFrames(frames) {}

  double t = 0;
  double dt = 0;
  PetCompiledSpeech* plan = nullptr;  // the current plan
  bool cancelWindow = false;
  bool liveSpeech = false;
  std::optional<MoodIndex> liveSpeechMood;  // the live speech's mood, when the rules know it
  bool speechFace = false;                  // a speech face shows this frame
  PetInteractionOutput& io;
  bool engaged = false;
  bool yielding = false;
  PetSurroundingsFactors factors;
  const PetSurroundingsOutput* surroundingsOutput = nullptr;

  // Current values, read once after the triggers.
  const PetBodyRules::Persona* p = nullptr;
  PetBodyRules::PersonaFace pf;  // minimal-adjusted
  const Resolved::MoodEntry* m = nullptr;
  double gain = 0;
  double blinkDuration = 0;

  // Eye target.
  const PetBodyRules::Gaze* eyeTarget = nullptr;  // the record of its name
  double targetX = 0, targetY = 0, targetWX = 0, targetWY = 0;
  bool headOwnGaze = false;

  // The action layer (by channel slot) and its accumulators.
  std::vector<double>& layer;
  PetSlotValues& stickers;
  PetSlotValues& meshStickers;
  std::vector<PetExpressionFrame>& expressionFrames;
  double speechX = 0, speechY = 0;
  double leadX = 0, leadY = 0;
  double reactionWink = 0;

  // Idle motion.
  double swayX = 0, swayZ = 0, swayLean = 0, bob = 0, breathSin = 0, env = 0;
  double lookValue = 0;  // v: the larger of the layer's "look" and "toYou"
  double blinkFactor = 1;
  double restAmount = 0;
};

}  // namespace kw
