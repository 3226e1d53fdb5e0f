#pragma once

#include <cstddef>
#include <cstdint>

#include "character/rig/RigTables.h"

// One live copy of a model, laid out in a single caller-provided block: a
// header record followed by arrays, each on a 16-byte boundary. Everything
// the update computes lives here; the rig is only read.
namespace kw::rig {

struct ParameterState {
  float minimum, maximum, range;
  std::int32_t repeat;
  float tolerance, tolerance15;  // key tolerance 0.1^decimals and 1.5 times it
  std::int32_t type;             // 0 normal, 1 blend shape
  std::int32_t firstBinding, bindingCount;
  std::int32_t firstBlendBinding, blendBindingCount;
  float value;  // the value in force
  std::int32_t changed;
};

struct ParameterBindingState {
  const float* keys;
  std::int32_t keyCount;
  std::int32_t keyIndex;
  float weight;
  std::uint8_t outOfRange, keysChanged, weightChanged;
};

struct KeyformBindingState {
  const std::int32_t* bindings;  // parameter binding indices, `dimensions` of them
  std::int32_t dimensions;
  std::int32_t maxCombinations;
  std::int32_t activeCombinations;
  std::int32_t* combinationIndex;  // flat keyform index within the object's run
  float* combinationWeight;
  std::uint8_t keysChanged, weightsChanged, outOfRange;
};

// Per object: where its combination slots start in the family's cache.
struct KeyformCache {
  std::int32_t binding;
  std::int32_t maxCombinations;
  std::int32_t activeCombinations;
  std::int32_t firstSlot;
};

struct PartSlot {
  float weight, drawOrder;
};

struct WarpSlot {
  float weight, opacity;
  const float* points;
  float colors[6];  // multiply red, green, blue, screen red, green, blue
};

struct RotationSlot {
  float weight, opacity, angle, originX, originY, scale;
  std::int32_t reflectX, reflectY;
  float colors[6];
};

struct ArtMeshSlot {
  float weight, opacity, drawOrder;
  const float* positions;
  float colors[6];
};

struct GlueSlot {
  float weight, intensity;
};

struct BlendBindingState {
  const float* keys;
  std::int32_t keyCount;
  std::int32_t baseKey;
  std::int32_t keyIndex;
  float weight;
  std::uint8_t keysChanged, weightChanged;
};

struct BlendKeyformBindingState {
  std::int32_t binding;
  std::int32_t firstKeyform;
  std::int32_t combinationCount;
  std::int32_t offsets[2];
  float weights[2];
  std::int32_t firstConstraintEntry, constraintCount;
  float factor;
  std::uint8_t keysChanged, weightsChanged;
};

struct ConstraintState {
  std::int32_t parameter;  // -1 for none
  const float* keys;
  const float* weights;
  std::int32_t valueCount;
  float last;
};

struct GroupState {
  std::int32_t renderStart;
  std::int32_t minimum;
  std::int32_t range;  // maximum - minimum + 1, at least 1
};

struct ModelInstance {
  const std::uint8_t* rig;  // first field: the rig handle
  RigTables t;
  std::int32_t version;
  std::int32_t firstUpdate;
  std::int32_t resetRequested;
  std::int32_t canvasFlag;  // canvas flag bit 0

  std::int32_t parts, deformers, warps, rotations, meshes, parameters;
  std::int32_t parameterBindings, keyformBindings, groups, groupObjects, glues;
  std::int32_t blendBindings, blendKeyformBindings, constraints;

  // Parameters.
  ParameterState* parameterStates;
  float* parameterValues;
  ParameterBindingState* parameterBindingStates;
  KeyformBindingState* keyformBindingStates;

  // Parts.
  std::int32_t* partEnabled;
  std::int32_t* partDrawOrder;
  float* partOpacity;
  float* partFinalOpacity;
  KeyformCache* partCache;
  PartSlot* partSlots;

  // Deformers (warp and rotation together).
  std::int32_t* deformerEnabled;
  float* deformerFinalOpacity;
  float* deformerFinalScale;
  float* deformerFinalMultiply;  // four per deformer
  float* deformerFinalScreen;

  // Warp deformers.
  std::int32_t* warpEnabled;
  float* warpOpacity;
  float** warpPoints;
  float* warpMultiply;  // four per warp
  float* warpScreen;
  KeyformCache* warpCache;
  WarpSlot* warpSlots;

  // Rotation deformers.
  std::int32_t* rotationEnabled;
  float* rotationOpacity;
  float* rotationAngle;
  float* rotationOriginX;
  float* rotationOriginY;
  float* rotationScale;
  std::int32_t* rotationReflectX;
  std::int32_t* rotationReflectY;
  float* rotationMultiply;
  float* rotationScreen;
  KeyformCache* rotationCache;
  RotationSlot* rotationSlots;

  // Art meshes (the drawables).
  std::int32_t* meshEnabled;
  float* meshOpacity;
  std::int32_t* meshDrawOrder;
  std::int32_t* meshRenderOrder;
  float** meshPositions;
  std::uint8_t* meshDynamicFlags;
  std::int32_t* previousRenderOrder;
  std::int32_t* previousDrawOrder;
  float* previousOpacity;
  float* previousMultiply;
  float* previousScreen;
  float* meshMultiply;  // four per mesh
  float* meshScreen;
  KeyformCache* meshCache;
  ArtMeshSlot* meshSlots;

  // Draw order groups.
  GroupState* groupStates;
  std::int32_t* objectValue;
  std::int32_t* bucketHead;
  std::int32_t* bucketTail;
  std::int32_t* nextObject;

  // Glues.
  float* glueIntensity;
  KeyformCache* glueCache;
  GlueSlot* glueSlots;

  // Blend shapes (version 4 and later).
  BlendBindingState* blendBindingStates;
  BlendKeyformBindingState* blendKeyformStates;
  ConstraintState* constraintStates;
};

// The size of an instance block for `rig`; 0 when it would not fit in 32 bits.
std::uint32_t modelSize(const std::uint8_t* rig);

// Lays out and initialises an instance in `block` (already checked to be at
// least modelSize bytes) and runs its first update.
ModelInstance* initializeModel(const std::uint8_t* rig, std::uint8_t* block);

}  // namespace kw::rig
