#pragma once

#include <cstddef>
#include <cstdint>

// The rig3 file layout: header, offset table, address table space and the
// table of sections. Shared by revival, the consistency test and the writer,
// so that all three agree on every offset, width and version gate.
namespace kw::rig {

inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kOffsetTableStart = 64;
inline constexpr int kOffsetTableEntries = 160;
inline constexpr std::size_t kAddressTableStart = 704;
inline constexpr int kSectionCount = 152;
inline constexpr std::size_t kMinimumFileSize = 1920;
inline constexpr int kCountSlots = 64;
inline constexpr int kObjectCounts = 35;
inline constexpr std::size_t kCanvasSize = 64;
inline constexpr std::size_t kIdSize = 64;
inline constexpr int kLatestVersion = 5;

// Positions of the object counts in the count table.
enum Count : int {
  CountParts = 0,
  CountDeformers,
  CountWarpDeformers,
  CountRotationDeformers,
  CountArtMeshes,
  CountParameters,
  CountPartKeyforms,
  CountWarpKeyforms,
  CountRotationKeyforms,
  CountArtMeshKeyforms,
  CountKeyformPositions,
  CountParameterBindingIndices,
  CountKeyformBindings,
  CountParameterBindings,
  CountKeys,
  CountUvs,
  CountPositionIndices,
  CountMasks,
  CountDrawOrderGroups,
  CountDrawOrderGroupObjects,
  CountGlues,
  CountGlueInfos,
  CountGlueKeyforms,
  CountMultiplyColors,
  CountScreenColors,
  CountBlendParameterBindings,
  CountBlendKeyformBindings,
  CountWarpBlendShapes,
  CountArtMeshBlendShapes,
  CountConstraintIndices,
  CountConstraints,
  CountConstraintValues,
  CountPartBlendShapes,
  CountRotationBlendShapes,
  CountGlueBlendShapes,
};

enum class Element : std::uint8_t { CountTable, Canvas, Address, Id, Int32, Float32, UInt16, UInt8 };

struct SectionInfo {
  std::uint8_t version;  // first file version that has the section
  std::int8_t count;     // count table slot that sizes it, -1 for the count table and canvas
  Element element;
  std::uint8_t addressSlot;  // where revival stores the section's address
};

// Section numbers (their position in the offset table).
enum Section : int {
  SecCounts = 0,
  SecCanvas,
  SecPartIdAddresses,
  SecPartIds,
  SecPartKeyformBinding,
  SecPartFirstKeyform,
  SecPartKeyformCount,
  SecPartVisible,
  SecPartEnabled,
  SecPartParent,
  SecDeformerIdAddresses,
  SecDeformerIds,
  SecDeformerKeyformBinding,
  SecDeformerVisible,
  SecDeformerEnabled,
  SecDeformerParentPart,
  SecDeformerParentDeformer,
  SecDeformerType,
  SecDeformerTypeIndex,
  SecWarpKeyformBinding,
  SecWarpFirstKeyform,
  SecWarpKeyformCount,
  SecWarpPointCount,
  SecWarpRows,
  SecWarpColumns,
  SecRotationKeyformBinding,
  SecRotationFirstKeyform,
  SecRotationKeyformCount,
  SecRotationBaseAngle,
  SecArtMeshIdAddresses,
  SecArtMeshUvAddresses,
  SecArtMeshIndexAddresses,
  SecArtMeshMaskAddresses,
  SecArtMeshIds,
  SecArtMeshKeyformBinding,
  SecArtMeshFirstKeyform,
  SecArtMeshKeyformCount,
  SecArtMeshVisible,
  SecArtMeshEnabled,
  SecArtMeshParentPart,
  SecArtMeshParentDeformer,
  SecArtMeshTexture,
  SecArtMeshConstantFlags,
  SecArtMeshVertexCount,
  SecArtMeshFirstUv,
  SecArtMeshFirstIndex,
  SecArtMeshIndexCount,
  SecArtMeshFirstMask,
  SecArtMeshMaskCount,
  SecParameterIdAddresses,
  SecParameterIds,
  SecParameterMaximum,
  SecParameterMinimum,
  SecParameterDefault,
  SecParameterRepeat,
  SecParameterDecimals,
  SecParameterFirstBinding,
  SecParameterBindingCount,
  SecPartKeyformDrawOrder,
  SecWarpKeyformOpacity,
  SecWarpKeyformFirstPosition,
  SecRotationKeyformOpacity,
  SecRotationKeyformAngle,
  SecRotationKeyformOriginX,
  SecRotationKeyformOriginY,
  SecRotationKeyformScale,
  SecRotationKeyformReflectX,
  SecRotationKeyformReflectY,
  SecArtMeshKeyformOpacity,
  SecArtMeshKeyformDrawOrder,
  SecArtMeshKeyformFirstPosition,
  SecKeyformPositions,
  SecParameterBindingIndices,
  SecKeyformBindingFirstIndex,
  SecKeyformBindingIndexCount,
  SecParameterBindingFirstKey,
  SecParameterBindingKeyCount,
  SecKeys,
  SecUvs,
  SecPositionIndices,
  SecMasks,
  SecGroupFirstObject,
  SecGroupObjectCount,
  SecGroupDrawableTotal,
  SecGroupMaximum,
  SecGroupMinimum,
  SecGroupObjectType,
  SecGroupObjectIndex,
  SecGroupObjectSubGroup,
  SecGlueIdAddresses,
  SecGlueIds,
  SecGlueKeyformBinding,
  SecGlueFirstKeyform,
  SecGlueKeyformCount,
  SecGlueFirstMesh,
  SecGlueSecondMesh,
  SecGlueFirstInfo,
  SecGlueInfoCount,
  SecGlueInfoWeight,
  SecGlueInfoVertex,
  SecGlueKeyformIntensity,
  SecWarpQuad,               // version 2
  SecParameterKeyAddresses,  // version 4
  SecParameterFirstKey,
  SecParameterKeyCount,
  SecWarpFirstColor,
  SecRotationFirstColor,
  SecArtMeshFirstColor,
  SecMultiplyRed,
  SecMultiplyGreen,
  SecMultiplyBlue,
  SecScreenRed,
  SecScreenGreen,
  SecScreenBlue,
  SecParameterType,
  SecParameterFirstBlendBinding,
  SecParameterBlendBindingCount,
  SecBlendBindingFirstKey,
  SecBlendBindingKeyCount,
  SecBlendBindingBaseKey,
  SecBlendKeyformBindingBinding,
  SecBlendKeyformBindingFirstKeyform,
  SecBlendKeyformBindingKeyformCount,
  SecBlendKeyformBindingFirstConstraint,
  SecBlendKeyformBindingConstraintCount,
  SecWarpBlendTarget,
  SecWarpBlendFirstBinding,
  SecWarpBlendBindingCount,
  SecArtMeshBlendTarget,
  SecArtMeshBlendFirstBinding,
  SecArtMeshBlendBindingCount,
  SecConstraintIndices,
  SecConstraintParameter,
  SecConstraintFirstValue,
  SecConstraintValueCount,
  SecConstraintKey,
  SecConstraintWeight,
  SecWarpKeyformMultiplyIndex,  // version 5
  SecWarpKeyformScreenIndex,
  SecRotationKeyformMultiplyIndex,
  SecRotationKeyformScreenIndex,
  SecArtMeshKeyformMultiplyIndex,
  SecArtMeshKeyformScreenIndex,
  SecPartBlendTarget,
  SecPartBlendFirstBinding,
  SecPartBlendBindingCount,
  SecRotationBlendTarget,
  SecRotationBlendFirstBinding,
  SecRotationBlendBindingCount,
  SecGlueBlendTarget,
  SecGlueBlendFirstBinding,
  SecGlueBlendBindingCount,
};

extern const SectionInfo kSections[kSectionCount];

// Bytes per element of a section (0 for the fixed-size count table and canvas).
std::size_t elementSize(Element element);

// The last section number a file of `version` uses (versions below 1 read as 1).
int lastSectionOf(int version);

// The number of count table bytes a file of `version` must hold.
std::size_t countTableBytes(int version);

}  // namespace kw::rig
