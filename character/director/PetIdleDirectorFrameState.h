#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "character/director/PetIdleDirector.h"

namespace kw {

// The values that live for one frame of the director, shared by its stages.
struct PetIdleDirector::FrameState {
  double t = 0;
  double dt = 0;
  PetCompiledSpeech* plan = nullptr;  // the current plan
  bool cancelWindow = false;
  bool liveSpeech = false;
  std::optional<std::string> speechFaceMood;  // m of the speech-face step
  PetInteractionOutput io;
  bool engaged = false;
  bool yielding = false;
  PetSurroundingsFactors factors;
  std::optional<PetSurroundingsOutput> surroundingsOutput;

  // Current values, read once after the triggers.
  PetBodyRules::Persona p;
  PetBodyRules::PersonaFace pf;  // minimal-adjusted
  const PetBodyRules::Mood* m = nullptr;
  const PetBodyRules::Face* f = nullptr;
  const PetBodyRules::Tempo* tempo = nullptr;
  double gain = 0;
  double blinkDuration = 0;

  // Eye target.
  std::string eyeTarget;
  double targetX = 0, targetY = 0, targetWX = 0, targetWY = 0;
  bool headOwnGaze = false;
  double eyeGoalX = 0, eyeGoalY = 0;

  // The action layer and its accumulators.
  std::map<std::string, double> layer;
  std::vector<PetExpressionFrame> expressionFrames;
  std::map<std::string, double> stickers;
  std::map<std::string, double> meshStickers;
  bool hasMeshStickers = false;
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
