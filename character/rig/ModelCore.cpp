#include "character/rig/ModelCore.h"

#include <cstdint>

#include "character/rig/ModelInstance.h"
#include "character/rig/ModelUpdate.h"
#include "character/rig/RigConsistency.h"
#include "character/rig/RigLog.h"
#include "character/rig/RigRevival.h"

// The flat interface: argument checks with their messages, then the core.
// Nothing here throws; the core below does not either.

using kw::rig::logRejected;
using kw::rig::ModelInstance;
using namespace kw::rig;

namespace {

constexpr const char* kModelInvalid = "\"model\" is invalid.";
constexpr const char* kRigInvalid = "\"rig\" is invalid.";
constexpr const char* kAddressNull = "\"address\" is null.";
constexpr const char* kAddressAlignment = "\"address\" alignment is invalid.";
constexpr const char* kSizeInvalid = "\"size\" is invalid.";

// The checks look at the low 32 bits of the address, as the interface says.
bool alignedTo(const void* address, std::uint32_t alignment) {
  return (static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address)) % alignment) == 0;
}

bool bufferAccepted(const char* function, const void* address, std::uint32_t size) {
  if (address == nullptr) {
    logRejected(function, kAddressNull);
    return false;
  }
  if (!alignedTo(address, 64)) {
    logRejected(function, kAddressAlignment);
    return false;
  }
  if (size == 0 || size % 64 != 0) {
    logRejected(function, kSizeInvalid);
    return false;
  }
  return true;
}

ModelInstance* instanceOf(kwmModel* model) { return reinterpret_cast<ModelInstance*>(model); }
const ModelInstance* instanceOf(const kwmModel* model) { return reinterpret_cast<const ModelInstance*>(model); }

// Getters: a null model logs the function's name and gives `failure`.
template <class Result, class Get>
Result get(const char* function, const kwmModel* model, Result failure, Get read) {
  if (model == nullptr) {
    logRejected(function, kModelInvalid);
    return failure;
  }
  return read(*instanceOf(model));
}

template <class T>
const T* rigArray(const ModelInstance& m, int section) {
  return reinterpret_cast<const T*>(m.t.raw(section));
}

}  // namespace

extern "C" {

uint32_t kwmGetVersion(void) { return 0x05010000u; }

uint32_t kwmGetRigVersion(const void* address, uint32_t /*size*/) {
  if (address == nullptr) {
    logRejected("kwmGetRigVersion", kAddressNull);
    return 0;
  }
  return readRigVersion(static_cast<const std::uint8_t*>(address));
}

int32_t kwmHasRigConsistency(void* address, uint32_t size) {
  if (!bufferAccepted("kwmHasRigConsistency", address, size)) return 0;
  return checkRigConsistency(static_cast<std::uint8_t*>(address), size);
}

kwmLogFunction kwmGetLogFunction(void) { return logFunction(); }

void kwmSetLogFunction(kwmLogFunction function) { setLogFunction(function); }

kwmRig* kwmReviveRigInPlace(void* address, uint32_t size) {
  if (!bufferAccepted("kwmReviveRigInPlace", address, size)) return nullptr;
  return reinterpret_cast<kwmRig*>(reviveRig(static_cast<std::uint8_t*>(address)));
}

void kwmReadCanvasInfo(const kwmModel* model, float* outSizeInPixels, float* outOriginInPixels,
                       float* outPixelsPerUnit) {
  const char* function = "kwmReadCanvasInfo";
  if (model == nullptr) return logRejected(function, kModelInvalid);
  if (outSizeInPixels == nullptr) return logRejected(function, "\"outSizeInPixels\" is null.");
  if (outOriginInPixels == nullptr) return logRejected(function, "\"outOriginInPixels\" is null.");
  if (outPixelsPerUnit == nullptr) return logRejected(function, "\"outPixelsPerUnit\" is null.");
  const float* canvas = rigArray<float>(*instanceOf(model), SecCanvas);
  *outPixelsPerUnit = canvas[0];
  outOriginInPixels[0] = canvas[1];
  outOriginInPixels[1] = canvas[2];
  outSizeInPixels[0] = canvas[3];
  outSizeInPixels[1] = canvas[4];
}

uint32_t kwmGetSizeofModel(const kwmRig* rig) {
  if (rig == nullptr) {
    logRejected("kwmGetSizeofModel", kRigInvalid);
    return 0;
  }
  return modelSize(reinterpret_cast<const std::uint8_t*>(rig));
}

kwmModel* kwmInitializeModelInPlace(const kwmRig* rig, void* address, uint32_t size) {
  const char* function = "kwmInitializeModelInPlace";
  if (rig == nullptr) {
    logRejected(function, kRigInvalid);
    return nullptr;
  }
  if (address == nullptr) {
    logRejected(function, kAddressNull);
    return nullptr;
  }
  if (!alignedTo(address, 16)) {
    logRejected(function, kAddressAlignment);
    return nullptr;
  }
  const auto* rigBytes = reinterpret_cast<const std::uint8_t*>(rig);
  const std::uint32_t needed = modelSize(rigBytes);
  // A rig whose instance would not fit in 32 bits reports size 0; no block
  // is large enough for it.
  if (needed == 0 || size < needed) {
    logRejected(function, "\"size\" is invalid");
    return nullptr;
  }
  return reinterpret_cast<kwmModel*>(initializeModel(rigBytes, static_cast<std::uint8_t*>(address)));
}

void kwmUpdateModel(kwmModel* model) {
  if (model == nullptr) return logRejected("kwmUpdateModel", kModelInvalid);
  updateModel(*instanceOf(model));
}

void kwmResetDrawableDynamicFlags(kwmModel* model) {
  if (model == nullptr) return logRejected("kwmResetDrawableDynamicFlags", kModelInvalid);
  instanceOf(model)->resetRequested = 1;
}

int32_t kwmGetParameterCount(const kwmModel* model) {
  return get("kwmGetParameterCount", model, int32_t{-1}, [](const ModelInstance& m) { return m.parameters; });
}

const char* const* kwmGetParameterIds(const kwmModel* model) {
  return get("kwmGetParameterIds", model, static_cast<const char* const*>(nullptr),
             [](const ModelInstance& m) { return rigArray<const char*>(m, SecParameterIdAddresses); });
}

const float* kwmGetParameterMinimumValues(const kwmModel* model) {
  return get("kwmGetParameterMinimumValues", model, static_cast<const float*>(nullptr),
             [](const ModelInstance& m) { return rigArray<float>(m, SecParameterMinimum); });
}

const float* kwmGetParameterMaximumValues(const kwmModel* model) {
  return get("kwmGetParameterMaximumValues", model, static_cast<const float*>(nullptr),
             [](const ModelInstance& m) { return rigArray<float>(m, SecParameterMaximum); });
}

const float* kwmGetParameterDefaultValues(const kwmModel* model) {
  return get("kwmGetParameterDefaultValues", model, static_cast<const float*>(nullptr),
             [](const ModelInstance& m) { return rigArray<float>(m, SecParameterDefault); });
}

float* kwmGetParameterValues(kwmModel* model) {
  return get("kwmGetParameterValues", model, static_cast<float*>(nullptr),
             [](const ModelInstance& m) { return m.parameterValues; });
}

const int32_t* kwmGetParameterRepeats(const kwmModel* model) {
  return get("kwmGetParameterRepeats", model, static_cast<const int32_t*>(nullptr),
             [](const ModelInstance& m) { return rigArray<int32_t>(m, SecParameterRepeat); });
}

int32_t kwmGetPartCount(const kwmModel* model) {
  return get("kwmGetPartCount", model, int32_t{-1}, [](const ModelInstance& m) { return m.parts; });
}

const char* const* kwmGetPartIds(const kwmModel* model) {
  return get("kwmGetPartIds", model, static_cast<const char* const*>(nullptr),
             [](const ModelInstance& m) { return rigArray<const char*>(m, SecPartIdAddresses); });
}

float* kwmGetPartOpacities(kwmModel* model) {
  return get("kwmGetPartOpacities", model, static_cast<float*>(nullptr),
             [](const ModelInstance& m) { return m.partOpacity; });
}

int32_t kwmGetDrawableCount(const kwmModel* model) {
  return get("kwmGetDrawableCount", model, int32_t{-1}, [](const ModelInstance& m) { return m.meshes; });
}

const char* const* kwmGetDrawableIds(const kwmModel* model) {
  return get("kwmGetDrawableIds", model, static_cast<const char* const*>(nullptr),
             [](const ModelInstance& m) { return rigArray<const char*>(m, SecArtMeshIdAddresses); });
}

const uint8_t* kwmGetDrawableConstantFlags(const kwmModel* model) {
  return get("kwmGetDrawableConstantFlags", model, static_cast<const uint8_t*>(nullptr),
             [](const ModelInstance& m) { return rigArray<uint8_t>(m, SecArtMeshConstantFlags); });
}

uint8_t* kwmGetDrawableDynamicFlags(kwmModel* model) {
  return get("kwmGetDrawableDynamicFlags", model, static_cast<uint8_t*>(nullptr),
             [](const ModelInstance& m) { return m.meshDynamicFlags; });
}

const int32_t* kwmGetDrawableTextureIndices(const kwmModel* model) {
  return get("kwmGetDrawableTextureIndices", model, static_cast<const int32_t*>(nullptr),
             [](const ModelInstance& m) { return rigArray<int32_t>(m, SecArtMeshTexture); });
}

const int32_t* kwmGetDrawableRenderOrders(const kwmModel* model) {
  return get("kwmGetDrawableRenderOrders", model, static_cast<const int32_t*>(nullptr),
             [](const ModelInstance& m) { return static_cast<const int32_t*>(m.meshRenderOrder); });
}

float* kwmGetDrawableOpacities(kwmModel* model) {
  return get("kwmGetDrawableOpacities", model, static_cast<float*>(nullptr),
             [](const ModelInstance& m) { return m.meshOpacity; });
}

const int32_t* kwmGetDrawableMaskCounts(const kwmModel* model) {
  return get("kwmGetDrawableMaskCounts", model, static_cast<const int32_t*>(nullptr),
             [](const ModelInstance& m) { return rigArray<int32_t>(m, SecArtMeshMaskCount); });
}

const int32_t* const* kwmGetDrawableMasks(const kwmModel* model) {
  return get("kwmGetDrawableMasks", model, static_cast<const int32_t* const*>(nullptr),
             [](const ModelInstance& m) { return rigArray<const int32_t*>(m, SecArtMeshMaskAddresses); });
}

const int32_t* kwmGetDrawableVertexCounts(const kwmModel* model) {
  return get("kwmGetDrawableVertexCounts", model, static_cast<const int32_t*>(nullptr),
             [](const ModelInstance& m) { return rigArray<int32_t>(m, SecArtMeshVertexCount); });
}

float* const* kwmGetDrawableVertexPositions(kwmModel* model) {
  return get("kwmGetDrawableVertexPositions", model, static_cast<float* const*>(nullptr),
             [](const ModelInstance& m) { return static_cast<float* const*>(m.meshPositions); });
}

const float* const* kwmGetDrawableVertexUvs(const kwmModel* model) {
  return get("kwmGetDrawableVertexUvs", model, static_cast<const float* const*>(nullptr),
             [](const ModelInstance& m) { return rigArray<const float*>(m, SecArtMeshUvAddresses); });
}

const int32_t* kwmGetDrawableIndexCounts(const kwmModel* model) {
  return get("kwmGetDrawableIndexCounts", model, static_cast<const int32_t*>(nullptr),
             [](const ModelInstance& m) { return rigArray<int32_t>(m, SecArtMeshIndexCount); });
}

const uint16_t* const* kwmGetDrawableIndices(const kwmModel* model) {
  return get("kwmGetDrawableIndices", model, static_cast<const uint16_t* const*>(nullptr),
             [](const ModelInstance& m) { return rigArray<const uint16_t*>(m, SecArtMeshIndexAddresses); });
}

const float* kwmGetDrawableMultiplyColors(const kwmModel* model) {
  return get("kwmGetDrawableMultiplyColors", model, static_cast<const float*>(nullptr),
             [](const ModelInstance& m) { return static_cast<const float*>(m.meshMultiply); });
}

const float* kwmGetDrawableScreenColors(const kwmModel* model) {
  return get("kwmGetDrawableScreenColors", model, static_cast<const float*>(nullptr),
             [](const ModelInstance& m) { return static_cast<const float*>(m.meshScreen); });
}

const int32_t* kwmGetDrawableParentPartIndices(const kwmModel* model) {
  return get("kwmGetDrawableParentPartIndices", model, static_cast<const int32_t*>(nullptr),
             [](const ModelInstance& m) { return rigArray<int32_t>(m, SecArtMeshParentPart); });
}

}  // extern "C"
