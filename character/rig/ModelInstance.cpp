#include "character/rig/ModelInstance.h"

#include <cmath>
#include <cstring>
#include <new>

#include "character/rig/ModelUpdate.h"
#include "character/rig/RigLog.h"

namespace kw::rig {

namespace {

// Sizes past this are refused: the interface reports sizes in 32 bits.
constexpr std::uint64_t kSizeLimit = 0xFFFFFFFFull;

std::uint64_t roundUp16(std::uint64_t bytes) { return (bytes + 15) & ~std::uint64_t{15}; }

// Walks the block's arrays in one fixed order. Without a base it only
// measures; with one it hands out the addresses. Using the same walk for
// both keeps the size query and the initialisation in step.
class BlockLayout {
 public:
  explicit BlockLayout(std::uint8_t* base) : base_(base) {}

  template <class T>
  T* take(std::uint64_t count) {
    T* at = (base_ != nullptr && !oversize_) ? reinterpret_cast<T*>(base_ + cursor_) : nullptr;
    if (count > kSizeLimit) {
      oversize_ = true;
      return nullptr;
    }
    cursor_ += roundUp16(count * sizeof(T));
    if (cursor_ > kSizeLimit) oversize_ = true;
    return at;
  }

  void markOversize() { oversize_ = true; }
  bool oversize() const { return oversize_; }
  std::uint64_t size() const { return cursor_; }

 private:
  std::uint8_t* base_;
  std::uint64_t cursor_ = 0;
  bool oversize_ = false;
};

// Object counts, with the families that a file's version lacks read as none.
std::int32_t familyCount(const RigTables& t, int slot) {
  if (slot >= CountPartBlendShapes && t.version() < 5) return 0;
  if (slot >= CountMultiplyColors && t.version() < 4) return 0;
  return t.count(slot);
}

std::int32_t dimensionsOf(const RigTables& t, std::int32_t binding) {
  return t.i32(SecKeyformBindingIndexCount)[binding];
}

// The combination slots of a family: 2^dimensions for each object.
std::uint64_t combinationSlots(const RigTables& t, int bindingSection, std::int32_t objects, BlockLayout& layout) {
  std::uint64_t slots = 0;
  for (std::int32_t i = 0; i < objects; ++i) {
    const std::int32_t dimensions = dimensionsOf(t, t.i32(bindingSection)[i]);
    if (dimensions < 0 || dimensions > 30) {
      layout.markOversize();
      return 0;
    }
    slots += std::uint64_t{1} << dimensions;
  }
  return slots;
}

struct Layout {
  ModelInstance* header = nullptr;
  ModelInstance fields{};
  std::uint64_t size = 0;
  bool oversize = false;
};

Layout layOut(const RigTables& t, std::uint8_t* base) {
  BlockLayout layout(base);
  Layout result;
  result.header = layout.take<ModelInstance>(1);
  ModelInstance& m = result.fields;

  m.parts = familyCount(t, CountParts);
  m.deformers = familyCount(t, CountDeformers);
  m.warps = familyCount(t, CountWarpDeformers);
  m.rotations = familyCount(t, CountRotationDeformers);
  m.meshes = familyCount(t, CountArtMeshes);
  m.parameters = familyCount(t, CountParameters);
  m.parameterBindings = familyCount(t, CountParameterBindings);
  m.keyformBindings = familyCount(t, CountKeyformBindings);
  m.groups = familyCount(t, CountDrawOrderGroups);
  m.groupObjects = familyCount(t, CountDrawOrderGroupObjects);
  m.glues = familyCount(t, CountGlues);
  m.blendBindings = familyCount(t, CountBlendParameterBindings);
  m.blendKeyformBindings = familyCount(t, CountBlendKeyformBindings);
  m.constraints = familyCount(t, CountConstraints);

  m.parameterStates = layout.take<ParameterState>(m.parameters);
  m.parameterValues = layout.take<float>(m.parameters);
  m.parameterBindingStates = layout.take<ParameterBindingState>(m.parameterBindings);
  m.keyformBindingStates = layout.take<KeyformBindingState>(m.keyformBindings);
  std::uint64_t bindingCombinations = 0;
  for (std::int32_t k = 0; k < m.keyformBindings; ++k) {
    const std::int32_t dimensions = dimensionsOf(t, k);
    if (dimensions < 0 || dimensions > 30)
      layout.markOversize();
    else
      bindingCombinations += std::uint64_t{1} << dimensions;
  }
  // The per-binding lists are packed one after another; the keyform binding
  // states record where each starts.
  std::int32_t* combinationIndex = layout.take<std::int32_t>(bindingCombinations);
  float* combinationWeight = layout.take<float>(bindingCombinations);
  if (base != nullptr && !layout.oversize()) {
    std::uint64_t at = 0;
    for (std::int32_t k = 0; k < m.keyformBindings; ++k) {
      m.keyformBindingStates[k].combinationIndex = combinationIndex + at;
      m.keyformBindingStates[k].combinationWeight = combinationWeight + at;
      at += std::uint64_t{1} << dimensionsOf(t, k);
    }
  }

  m.partEnabled = layout.take<std::int32_t>(m.parts);
  m.partDrawOrder = layout.take<std::int32_t>(m.parts);
  m.partOpacity = layout.take<float>(m.parts);
  m.partFinalOpacity = layout.take<float>(m.parts);
  m.partCache = layout.take<KeyformCache>(m.parts);
  m.partSlots = layout.take<PartSlot>(combinationSlots(t, SecPartKeyformBinding, m.parts, layout));

  m.deformerEnabled = layout.take<std::int32_t>(m.deformers);
  m.deformerFinalOpacity = layout.take<float>(m.deformers);
  m.deformerFinalScale = layout.take<float>(m.deformers);
  m.deformerFinalMultiply = layout.take<float>(4ull * m.deformers);
  m.deformerFinalScreen = layout.take<float>(4ull * m.deformers);

  m.warpEnabled = layout.take<std::int32_t>(m.warps);
  m.warpOpacity = layout.take<float>(m.warps);
  m.warpPoints = layout.take<float*>(m.warps);
  m.warpMultiply = layout.take<float>(4ull * m.warps);
  m.warpScreen = layout.take<float>(4ull * m.warps);
  m.warpCache = layout.take<KeyformCache>(m.warps);
  m.warpSlots = layout.take<WarpSlot>(combinationSlots(t, SecWarpKeyformBinding, m.warps, layout));
  for (std::int32_t w = 0; w < m.warps; ++w) {
    const std::int32_t points = t.i32(SecWarpPointCount)[w];
    float* buffer = layout.take<float>(2ull * static_cast<std::uint32_t>(points < 0 ? 0 : points));
    if (m.warpPoints != nullptr) m.warpPoints[w] = buffer;
  }

  m.rotationEnabled = layout.take<std::int32_t>(m.rotations);
  m.rotationOpacity = layout.take<float>(m.rotations);
  m.rotationAngle = layout.take<float>(m.rotations);
  m.rotationOriginX = layout.take<float>(m.rotations);
  m.rotationOriginY = layout.take<float>(m.rotations);
  m.rotationScale = layout.take<float>(m.rotations);
  m.rotationReflectX = layout.take<std::int32_t>(m.rotations);
  m.rotationReflectY = layout.take<std::int32_t>(m.rotations);
  m.rotationMultiply = layout.take<float>(4ull * m.rotations);
  m.rotationScreen = layout.take<float>(4ull * m.rotations);
  m.rotationCache = layout.take<KeyformCache>(m.rotations);
  m.rotationSlots = layout.take<RotationSlot>(combinationSlots(t, SecRotationKeyformBinding, m.rotations, layout));

  m.meshEnabled = layout.take<std::int32_t>(m.meshes);
  m.meshOpacity = layout.take<float>(m.meshes);
  m.meshDrawOrder = layout.take<std::int32_t>(m.meshes);
  m.meshRenderOrder = layout.take<std::int32_t>(m.meshes);
  m.meshPositions = layout.take<float*>(m.meshes);
  m.meshDynamicFlags = layout.take<std::uint8_t>(m.meshes);
  m.previousRenderOrder = layout.take<std::int32_t>(m.meshes);
  m.previousDrawOrder = layout.take<std::int32_t>(m.meshes);
  m.previousOpacity = layout.take<float>(m.meshes);
  m.previousMultiply = layout.take<float>(4ull * m.meshes);
  m.previousScreen = layout.take<float>(4ull * m.meshes);
  m.meshMultiply = layout.take<float>(4ull * m.meshes);
  m.meshScreen = layout.take<float>(4ull * m.meshes);
  m.meshCache = layout.take<KeyformCache>(m.meshes);
  m.meshSlots = layout.take<ArtMeshSlot>(combinationSlots(t, SecArtMeshKeyformBinding, m.meshes, layout));
  for (std::int32_t a = 0; a < m.meshes; ++a) {
    const std::int32_t vertices = t.i32(SecArtMeshVertexCount)[a];
    float* buffer = layout.take<float>(2ull * static_cast<std::uint32_t>(vertices < 0 ? 0 : vertices));
    if (m.meshPositions != nullptr) m.meshPositions[a] = buffer;
  }

  std::int64_t largestRange = 1;
  std::int64_t largestObjectCount = 1;
  for (std::int32_t g = 0; g < m.groups; ++g) {
    const std::int64_t range = std::int64_t{t.i32(SecGroupMaximum)[g]} - t.i32(SecGroupMinimum)[g] + 1;
    if (range > largestRange) largestRange = range;
    const std::int64_t objects = t.i32(SecGroupObjectCount)[g];
    if (objects > largestObjectCount) largestObjectCount = objects;
  }
  m.groupStates = layout.take<GroupState>(m.groups);
  m.objectValue = layout.take<std::int32_t>(m.groupObjects);
  m.bucketHead = layout.take<std::int32_t>(static_cast<std::uint64_t>(largestRange));
  m.bucketTail = layout.take<std::int32_t>(static_cast<std::uint64_t>(largestRange));
  m.nextObject = layout.take<std::int32_t>(static_cast<std::uint64_t>(largestObjectCount));

  m.glueIntensity = layout.take<float>(m.glues);
  m.glueCache = layout.take<KeyformCache>(m.glues);
  m.glueSlots = layout.take<GlueSlot>(combinationSlots(t, SecGlueKeyformBinding, m.glues, layout));

  m.blendBindingStates = layout.take<BlendBindingState>(m.blendBindings);
  m.blendKeyformStates = layout.take<BlendKeyformBindingState>(m.blendKeyformBindings);
  m.constraintStates = layout.take<ConstraintState>(m.constraints);

  result.size = layout.size();
  result.oversize = layout.oversize();
  return result;
}

// Points each object at its run of combination slots in its family's cache.
void initCaches(const RigTables& t, KeyformCache* caches, std::int32_t objects, int bindingSection) {
  std::int32_t slot = 0;
  for (std::int32_t i = 0; i < objects; ++i) {
    const std::int32_t binding = t.i32(bindingSection)[i];
    caches[i].binding = binding;
    caches[i].maxCombinations = std::int32_t{1} << dimensionsOf(t, binding);
    caches[i].activeCombinations = 0;
    caches[i].firstSlot = slot;
    slot += caches[i].maxCombinations;
  }
}

void setColors(float* colors, std::int32_t count, float rgb) {
  for (std::int32_t i = 0; i < count; ++i) {
    colors[4 * i] = rgb;
    colors[4 * i + 1] = rgb;
    colors[4 * i + 2] = rgb;
    colors[4 * i + 3] = 1.0f;
  }
}

void initParameters(ModelInstance& m) {
  const RigTables& t = m.t;
  for (std::int32_t p = 0; p < m.parameters; ++p) {
    ParameterState& s = m.parameterStates[p];
    s.type = m.version >= 4 ? t.i32(SecParameterType)[p] : 0;
    s.minimum = t.f32(SecParameterMinimum)[p];
    s.maximum = t.f32(SecParameterMaximum)[p];
    s.range = s.maximum - s.minimum;
    s.repeat = t.i32(SecParameterRepeat)[p];
    s.tolerance = std::pow(0.1f, static_cast<float>(t.i32(SecParameterDecimals)[p]));
    s.tolerance15 = 1.5f * s.tolerance;
    s.firstBinding = t.i32(SecParameterFirstBinding)[p];
    s.bindingCount = t.i32(SecParameterBindingCount)[p];
    if (m.version >= 4) {
      s.firstBlendBinding = t.i32(SecParameterFirstBlendBinding)[p];
      s.blendBindingCount = t.i32(SecParameterBlendBindingCount)[p];
    }
    s.value = t.f32(SecParameterDefault)[p];
    s.changed = 1;
    m.parameterValues[p] = s.value;
  }
  for (std::int32_t b = 0; b < m.parameterBindings; ++b) {
    ParameterBindingState& s = m.parameterBindingStates[b];
    s.keyCount = t.i32(SecParameterBindingKeyCount)[b];
    s.keys = t.f32(SecKeys) + t.i32(SecParameterBindingFirstKey)[b];
    s.keyIndex = 0;
    s.weight = 0.0f;
    s.outOfRange = 0;
    s.keysChanged = 1;
    s.weightChanged = 1;
  }
  for (std::int32_t k = 0; k < m.keyformBindings; ++k) {
    KeyformBindingState& s = m.keyformBindingStates[k];
    s.bindings = t.i32(SecParameterBindingIndices) + t.i32(SecKeyformBindingFirstIndex)[k];
    s.dimensions = dimensionsOf(t, k);
    s.maxCombinations = std::int32_t{1} << s.dimensions;
    s.keysChanged = 1;
    s.weightsChanged = 1;
    s.outOfRange = 0;
  }
}

void initObjects(ModelInstance& m) {
  const RigTables& t = m.t;
  for (std::int32_t p = 0; p < m.parts; ++p) m.partOpacity[p] = t.i32(SecPartVisible)[p] != 0 ? 1.0f : 0.0f;
  initCaches(t, m.partCache, m.parts, SecPartKeyformBinding);

  for (std::int32_t d = 0; d < m.deformers; ++d) {
    const std::int32_t type = t.i32(SecDeformerType)[d];
    if (type != 0 && type != 1) logMessage("[KWM] [E]InitializeDeformers(): Unknown Deformer Type.\n");
  }
  setColors(m.deformerFinalMultiply, m.deformers, 1.0f);
  setColors(m.deformerFinalScreen, m.deformers, 0.0f);
  setColors(m.warpMultiply, m.warps, 1.0f);
  setColors(m.warpScreen, m.warps, 0.0f);
  setColors(m.rotationMultiply, m.rotations, 1.0f);
  setColors(m.rotationScreen, m.rotations, 0.0f);
  initCaches(t, m.warpCache, m.warps, SecWarpKeyformBinding);
  initCaches(t, m.rotationCache, m.rotations, SecRotationKeyformBinding);

  initCaches(t, m.meshCache, m.meshes, SecArtMeshKeyformBinding);
  setColors(m.meshMultiply, m.meshes, 1.0f);
  setColors(m.meshScreen, m.meshes, 0.0f);

  for (std::int32_t g = 0; g < m.groups; ++g) {
    const std::int64_t range = std::int64_t{t.i32(SecGroupMaximum)[g]} - t.i32(SecGroupMinimum)[g] + 1;
    m.groupStates[g].renderStart = 0;
    m.groupStates[g].minimum = t.i32(SecGroupMinimum)[g];
    m.groupStates[g].range = range < 1 ? 1 : static_cast<std::int32_t>(range);
  }

  initCaches(t, m.glueCache, m.glues, SecGlueKeyformBinding);
}

void initBlendShapes(ModelInstance& m) {
  const RigTables& t = m.t;
  for (std::int32_t c = 0; c < m.constraints; ++c) {
    ConstraintState& s = m.constraintStates[c];
    const std::int32_t parameter = t.i32(SecConstraintParameter)[c];
    s.parameter = parameter < 0 ? -1 : parameter;
    const std::int32_t first = t.i32(SecConstraintFirstValue)[c];
    s.keys = t.f32(SecConstraintKey) + first;
    s.weights = t.f32(SecConstraintWeight) + first;
    s.valueCount = t.i32(SecConstraintValueCount)[c];
    s.last = 1.0f;
  }
  for (std::int32_t b = 0; b < m.blendBindings; ++b) {
    BlendBindingState& s = m.blendBindingStates[b];
    s.keyCount = t.i32(SecBlendBindingKeyCount)[b];
    s.keys = t.f32(SecKeys) + t.i32(SecBlendBindingFirstKey)[b];
    s.baseKey = t.i32(SecBlendBindingBaseKey)[b];
    s.keyIndex = 0;
    s.weight = 0.0f;
    s.keysChanged = 1;
    s.weightChanged = 1;
  }
  for (std::int32_t k = 0; k < m.blendKeyformBindings; ++k) {
    BlendKeyformBindingState& s = m.blendKeyformStates[k];
    s.binding = t.i32(SecBlendKeyformBindingBinding)[k];
    s.firstKeyform = t.i32(SecBlendKeyformBindingFirstKeyform)[k];
    s.combinationCount = 0;
    s.keysChanged = 1;
    s.weightsChanged = 1;
    s.firstConstraintEntry = t.i32(SecBlendKeyformBindingFirstConstraint)[k];
    s.constraintCount = t.i32(SecBlendKeyformBindingConstraintCount)[k];
    s.factor = 1.0f;
  }
}

}  // namespace

std::uint32_t modelSize(const std::uint8_t* rig) {
  const RigTables t = RigTables::fromAddressTable(rig);
  const Layout layout = layOut(t, nullptr);
  if (layout.oversize) return 0;
  return static_cast<std::uint32_t>(layout.size);
}

ModelInstance* initializeModel(const std::uint8_t* rig, std::uint8_t* block) {
  const RigTables t = RigTables::fromAddressTable(rig);
  const Layout measured = layOut(t, nullptr);
  if (measured.oversize) return nullptr;
  std::memset(block, 0, measured.size);
  Layout layout = layOut(t, block);
  ModelInstance& m = layout.fields;
  m.rig = rig;
  m.t = t;
  m.version = t.version();
  m.firstUpdate = 1;
  m.resetRequested = 0;
  m.canvasFlag = t.u8(SecCanvas)[20] & 1;
  ModelInstance* instance = new (layout.header) ModelInstance(m);

  initParameters(*instance);
  initObjects(*instance);
  if (instance->version >= 4) initBlendShapes(*instance);
  updateModel(*instance);
  return instance;
}

}  // namespace kw::rig
