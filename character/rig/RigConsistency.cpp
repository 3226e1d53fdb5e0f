#include "character/rig/RigConsistency.h"

#include <cstring>
#include <utility>

#include "character/rig/RigByteOrder.h"
#include "character/rig/RigLog.h"
#include "character/rig/RigRevival.h"
#include "character/rig/RigTables.h"

namespace kw::rig {

namespace {

std::int32_t readInt32(const std::uint8_t* p, bool reversed) {
  std::uint8_t bytes[4] = {p[0], p[1], p[2], p[3]};
  if (reversed) {
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
  }
  std::int32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

std::int64_t offsetOf(const std::uint8_t* buffer, int section) {
  std::int32_t value;
  std::memcpy(&value, buffer + kOffsetTableStart + 4 * section, 4);
  return value;
}

std::size_t alignmentOf(Element element) {
  switch (element) {
    case Element::Address:
      return 8;
    case Element::Int32:
    case Element::Float32:
    case Element::CountTable:
    case Element::Canvas:
      return 4;
    case Element::UInt16:
      return 2;
    case Element::Id:
    case Element::UInt8:
      return 1;
  }
  return 1;
}

// Every section lies inside the buffer, in offset table order, after the
// fixed header and address table (which revival overwrites), and aligned
// for its element type so that it can be read in place.
bool layoutIsSound(const std::uint8_t* buffer, std::int64_t size, int version, bool reversed) {
  const std::int64_t countStart = offsetOf(buffer, SecCounts);
  const std::int64_t countEnd = countStart + static_cast<std::int64_t>(countTableBytes(version));
  if (countStart < static_cast<std::int64_t>(kMinimumFileSize) || countStart % 4 != 0 || countEnd > size) return false;
  const std::int64_t canvasStart = offsetOf(buffer, SecCanvas);
  const std::int64_t canvasEnd = canvasStart + static_cast<std::int64_t>(kCanvasSize);
  if (canvasStart < countEnd || canvasStart % 4 != 0 || canvasEnd > size) return false;

  std::int64_t previousEnd = canvasEnd;
  const int last = lastSectionOf(version);
  for (int s = SecCanvas + 1; s <= last; ++s) {
    const SectionInfo& info = kSections[s];
    const std::int64_t count = readInt32(buffer + countStart + 4 * info.count, reversed);
    if (count < 0) return false;
    const std::int64_t start = offsetOf(buffer, s);
    if (start < previousEnd || start >= size) return false;
    if (start % static_cast<std::int64_t>(alignmentOf(info.element)) != 0) return false;
    const std::int64_t end = start + count * static_cast<std::int64_t>(elementSize(info.element));
    if (end > size) return false;
    previousEnd = end;
  }
  return true;
}

// The checks of the data part, family by family.
class DataCheck {
 public:
  explicit DataCheck(const RigTables& tables) : t_(tables) {}

  bool run() {
    return ids() && parts() && deformers() && warps() && rotations() && artMeshes() && keyformCoordinates() &&
           parameters() && bindingTables() && drawOrderGroups() && glues() && keyformGrids() &&
           (t_.version() < 4 || version4()) && (t_.version() < 5 || version5());
  }

 private:
  std::int32_t n(int slot) const { return t_.count(slot); }

  static bool within(std::int64_t value, std::int64_t lo, std::int64_t hi) { return value >= lo && value <= hi; }

  // A count of 0 passes whatever the first index; otherwise the run lies in [0, target).
  static bool runFits(std::int64_t first, std::int64_t count, std::int64_t target) {
    if (count == 0) return true;
    return count >= 1 && count <= target && first >= 0 && first <= target - 1 && first + count <= target;
  }

  bool flags(int section, int countSlot) const {
    const std::int32_t* v = t_.i32(section);
    for (std::int32_t i = 0; i < n(countSlot); ++i) {
      if (v[i] != 0 && v[i] != 1) return false;
    }
    return true;
  }

  bool indices(int section, int countSlot, std::int64_t lo, std::int64_t hi) const {
    const std::int32_t* v = t_.i32(section);
    for (std::int32_t i = 0; i < n(countSlot); ++i) {
      if (!within(v[i], lo, hi)) return false;
    }
    return true;
  }

  bool runs(int firstSection, int countSection, int countSlot, std::int64_t target) const {
    const std::int32_t* first = t_.i32(firstSection);
    const std::int32_t* count = t_.i32(countSection);
    for (std::int32_t i = 0; i < n(countSlot); ++i) {
      if (!runFits(first[i], count[i], target)) return false;
    }
    return true;
  }

  bool idsOf(int section, int countSlot) const {
    for (std::int32_t i = 0; i < n(countSlot); ++i) {
      if (std::memchr(t_.id(section, i), 0, kIdSize) == nullptr) return false;
    }
    return true;
  }

  bool ids() const {
    return idsOf(SecPartIds, CountParts) && idsOf(SecDeformerIds, CountDeformers) &&
           idsOf(SecArtMeshIds, CountArtMeshes) && idsOf(SecParameterIds, CountParameters) &&
           idsOf(SecGlueIds, CountGlues);
  }

  bool keyformBindingIndices(int section, int countSlot) const {
    return indices(section, countSlot, 0, static_cast<std::int64_t>(n(CountKeyformBindings)) - 1);
  }

  bool parts() const {
    return keyformBindingIndices(SecPartKeyformBinding, CountParts) &&
           runs(SecPartFirstKeyform, SecPartKeyformCount, CountParts, n(CountPartKeyforms)) &&
           flags(SecPartVisible, CountParts) && flags(SecPartEnabled, CountParts) &&
           indices(SecPartParent, CountParts, -1, n(CountParts) - 1);
  }

  bool deformers() const {
    if (!keyformBindingIndices(SecDeformerKeyformBinding, CountDeformers) ||
        !flags(SecDeformerVisible, CountDeformers) || !flags(SecDeformerEnabled, CountDeformers) ||
        !indices(SecDeformerParentPart, CountDeformers, -1, n(CountParts) - 1) ||
        !indices(SecDeformerParentDeformer, CountDeformers, -1, n(CountDeformers) - 1)) {
      return false;
    }
    for (std::int32_t i = 0; i < n(CountDeformers); ++i) {
      const std::int32_t type = t_.i32(SecDeformerType)[i];
      const std::int32_t index = t_.i32(SecDeformerTypeIndex)[i];
      if (type == 0) {
        if (!within(index, 0, n(CountWarpDeformers) - 1)) return false;
      } else if (type == 1) {
        if (!within(index, 0, n(CountRotationDeformers) - 1)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  bool warps() const {
    if (!keyformBindingIndices(SecWarpKeyformBinding, CountWarpDeformers) ||
        !runs(SecWarpFirstKeyform, SecWarpKeyformCount, CountWarpDeformers, n(CountWarpKeyforms))) {
      return false;
    }
    for (std::int32_t i = 0; i < n(CountWarpDeformers); ++i) {
      const std::int64_t rows = t_.i32(SecWarpRows)[i];
      const std::int64_t columns = t_.i32(SecWarpColumns)[i];
      const std::int64_t points = t_.i32(SecWarpPointCount)[i];
      if (rows < 1 || columns < 1 || points < 1 || points != (rows + 1) * (columns + 1)) return false;
    }
    return t_.version() < 2 || flags(SecWarpQuad, CountWarpDeformers);
  }

  bool rotations() const {
    return keyformBindingIndices(SecRotationKeyformBinding, CountRotationDeformers) &&
           runs(SecRotationFirstKeyform, SecRotationKeyformCount, CountRotationDeformers, n(CountRotationKeyforms)) &&
           flags(SecRotationKeyformReflectX, CountRotationKeyforms) &&
           flags(SecRotationKeyformReflectY, CountRotationKeyforms);
  }

  bool artMeshes() const {
    const std::int32_t meshes = n(CountArtMeshes);
    if (!keyformBindingIndices(SecArtMeshKeyformBinding, CountArtMeshes) ||
        !runs(SecArtMeshFirstKeyform, SecArtMeshKeyformCount, CountArtMeshes, n(CountArtMeshKeyforms)) ||
        !flags(SecArtMeshVisible, CountArtMeshes) || !flags(SecArtMeshEnabled, CountArtMeshes) ||
        !indices(SecArtMeshParentPart, CountArtMeshes, -1, n(CountParts) - 1) ||
        !indices(SecArtMeshParentDeformer, CountArtMeshes, -1, n(CountDeformers) - 1) ||
        !runs(SecArtMeshFirstIndex, SecArtMeshIndexCount, CountArtMeshes, n(CountPositionIndices)) ||
        !runs(SecArtMeshFirstMask, SecArtMeshMaskCount, CountArtMeshes, n(CountMasks)) ||
        !indices(SecMasks, CountMasks, -1, meshes - 1)) {
      return false;
    }
    for (std::int32_t m = 0; m < meshes; ++m) {
      const std::int64_t vertices = t_.i32(SecArtMeshVertexCount)[m];
      const std::int64_t firstUv = t_.i32(SecArtMeshFirstUv)[m];
      if (t_.i32(SecArtMeshTexture)[m] < 0 || vertices < 0 || firstUv < 0 || firstUv + 2 * vertices > n(CountUvs)) {
        return false;
      }
      // Triangle indices address this mesh's vertices; one past the end
      // would send every reader of the mesh outside its vertex arrays.
      const std::uint16_t* triangle = t_.u16(SecPositionIndices) + t_.i32(SecArtMeshFirstIndex)[m];
      for (std::int32_t i = 0; i < t_.i32(SecArtMeshIndexCount)[m]; ++i) {
        if (triangle[i] >= vertices) return false;
      }
    }
    return true;
  }

  bool coordinatesOf(std::int32_t first, std::int32_t count, int firstCoordinate, std::int64_t points) const {
    for (std::int32_t k = first; k < first + count; ++k) {
      const std::int64_t coordinate = t_.i32(firstCoordinate)[k];
      if (coordinate < 0 || coordinate + 2 * points > n(CountKeyformPositions)) return false;
    }
    return true;
  }

  bool keyformCoordinates() const {
    for (std::int32_t w = 0; w < n(CountWarpDeformers); ++w) {
      if (!coordinatesOf(t_.i32(SecWarpFirstKeyform)[w], t_.i32(SecWarpKeyformCount)[w], SecWarpKeyformFirstPosition,
                         t_.i32(SecWarpPointCount)[w])) {
        return false;
      }
    }
    for (std::int32_t m = 0; m < n(CountArtMeshes); ++m) {
      if (!coordinatesOf(t_.i32(SecArtMeshFirstKeyform)[m], t_.i32(SecArtMeshKeyformCount)[m],
                         SecArtMeshKeyformFirstPosition, t_.i32(SecArtMeshVertexCount)[m])) {
        return false;
      }
    }
    return true;
  }

  bool parameters() const {
    return indices(SecParameterDecimals, CountParameters, 0, INT32_MAX) && flags(SecParameterRepeat, CountParameters) &&
           runs(SecParameterFirstBinding, SecParameterBindingCount, CountParameters, n(CountParameterBindings));
  }

  bool bindingTables() const {
    return indices(SecParameterBindingIndices, CountParameterBindingIndices, 0, n(CountParameterBindings) - 1) &&
           runs(SecKeyformBindingFirstIndex, SecKeyformBindingIndexCount, CountKeyformBindings,
                n(CountParameterBindingIndices)) &&
           runs(SecParameterBindingFirstKey, SecParameterBindingKeyCount, CountParameterBindings, n(CountKeys));
  }

  // The update reaches keyform (i0 + K0 × (i1 + K1 × ...)) of an object's
  // run; the grid of its binding must therefore fit inside the run.
  bool gridFits(std::int32_t binding, std::int32_t keyformCount) const {
    if (keyformCount < 1) return false;
    const std::int32_t first = t_.i32(SecKeyformBindingFirstIndex)[binding];
    const std::int32_t dimensions = t_.i32(SecKeyformBindingIndexCount)[binding];
    std::int64_t stride = 1;
    std::int64_t lastIndex = 0;
    for (std::int32_t j = 0; j < dimensions; ++j) {
      const std::int32_t parameterBinding = t_.i32(SecParameterBindingIndices)[first + j];
      const std::int64_t keys = t_.i32(SecParameterBindingKeyCount)[parameterBinding];
      if (keys > 1) lastIndex += (keys - 1) * stride;
      stride *= keys;
      if (lastIndex >= keyformCount) return false;
      if (stride > keyformCount) stride = keyformCount + 1;  // stays past the run without overflowing
    }
    return lastIndex < keyformCount;
  }

  bool gridsOf(int bindingSection, int countSection, int countSlot) const {
    for (std::int32_t i = 0; i < n(countSlot); ++i) {
      if (!gridFits(t_.i32(bindingSection)[i], t_.i32(countSection)[i])) return false;
    }
    return true;
  }

  bool keyformGrids() const {
    return gridsOf(SecPartKeyformBinding, SecPartKeyformCount, CountParts) &&
           gridsOf(SecWarpKeyformBinding, SecWarpKeyformCount, CountWarpDeformers) &&
           gridsOf(SecRotationKeyformBinding, SecRotationKeyformCount, CountRotationDeformers) &&
           gridsOf(SecArtMeshKeyformBinding, SecArtMeshKeyformCount, CountArtMeshes) &&
           gridsOf(SecGlueKeyformBinding, SecGlueKeyformCount, CountGlues);
  }

  bool drawOrderGroups() const {
    if (!runs(SecGroupFirstObject, SecGroupObjectCount, CountDrawOrderGroups, n(CountDrawOrderGroupObjects))) {
      return false;
    }
    for (std::int32_t o = 0; o < n(CountDrawOrderGroupObjects); ++o) {
      const std::int32_t type = t_.i32(SecGroupObjectType)[o];
      const std::int32_t index = t_.i32(SecGroupObjectIndex)[o];
      if (type == 0) {
        if (!within(index, 0, n(CountArtMeshes) - 1)) return false;
      } else if (type == 1) {
        if (!within(index, 0, n(CountParts) - 1)) return false;
      } else {
        return false;
      }
      if (!within(t_.i32(SecGroupObjectSubGroup)[o], -1, n(CountDrawOrderGroups) - 1)) return false;
    }
    return true;
  }

  bool glues() const {
    const std::int32_t meshes = n(CountArtMeshes);
    if (!indices(SecGlueFirstMesh, CountGlues, 0, meshes - 1) ||
        !indices(SecGlueSecondMesh, CountGlues, 0, meshes - 1) ||
        !keyformBindingIndices(SecGlueKeyformBinding, CountGlues) ||
        !runs(SecGlueFirstKeyform, SecGlueKeyformCount, CountGlues, n(CountGlueKeyforms)) ||
        !runs(SecGlueFirstInfo, SecGlueInfoCount, CountGlues, n(CountGlueInfos))) {
      return false;
    }
    for (std::int32_t g = 0; g < n(CountGlues); ++g) {
      const std::int32_t verticesA = t_.i32(SecArtMeshVertexCount)[t_.i32(SecGlueFirstMesh)[g]];
      const std::int32_t verticesB = t_.i32(SecArtMeshVertexCount)[t_.i32(SecGlueSecondMesh)[g]];
      const std::uint16_t* vertex = t_.u16(SecGlueInfoVertex) + t_.i32(SecGlueFirstInfo)[g];
      for (std::int32_t j = 0; j + 1 < t_.i32(SecGlueInfoCount)[g]; j += 2) {
        if (vertex[j] >= verticesA || vertex[j + 1] >= verticesB) return false;
      }
    }
    return true;
  }

  // A family's blend shapes: target, binding run, and the keyforms that each
  // binding reaches (its keyform run, which must hold one keyform per key).
  bool blendShapes(int targetSection, int firstSection, int countSection, int countSlot, std::int32_t targets,
                   std::int32_t familyKeyforms, int firstCoordinate, int pointsSection) const {
    const std::int32_t bindings = n(CountBlendKeyformBindings);
    if (!indices(targetSection, countSlot, 0, targets - 1) || !runs(firstSection, countSection, countSlot, bindings)) {
      return false;
    }
    for (std::int32_t i = 0; i < n(countSlot); ++i) {
      const std::int32_t first = t_.i32(firstSection)[i];
      for (std::int32_t b = first; b < first + t_.i32(countSection)[i]; ++b) {
        const std::int32_t firstKeyform = t_.i32(SecBlendKeyformBindingFirstKeyform)[b];
        const std::int32_t keyforms = t_.i32(SecBlendKeyformBindingKeyformCount)[b];
        if (!runFits(firstKeyform, keyforms, familyKeyforms)) return false;
        const std::int32_t blendBinding = t_.i32(SecBlendKeyformBindingBinding)[b];
        if (t_.i32(SecBlendBindingKeyCount)[blendBinding] > keyforms) return false;
        if (pointsSection >= 0) {
          const std::int32_t points = t_.i32(pointsSection)[t_.i32(targetSection)[i]];
          if (!coordinatesOf(firstKeyform, keyforms, firstCoordinate, points)) return false;
        }
      }
    }
    return true;
  }

  bool colorRuns(int firstColor, int keyformCount, int countSlot) const {
    return runs(firstColor, keyformCount, countSlot, n(CountMultiplyColors));
  }

  bool version4() const {
    const std::int32_t blendBindings = n(CountBlendParameterBindings);
    if (!runs(SecParameterFirstKey, SecParameterKeyCount, CountParameters, n(CountKeys)) ||
        !flags(SecParameterType, CountParameters) || n(CountMultiplyColors) != n(CountScreenColors) ||
        !colorRuns(SecWarpFirstColor, SecWarpKeyformCount, CountWarpDeformers) ||
        !colorRuns(SecRotationFirstColor, SecRotationKeyformCount, CountRotationDeformers) ||
        !colorRuns(SecArtMeshFirstColor, SecArtMeshKeyformCount, CountArtMeshes) ||
        !runs(SecParameterFirstBlendBinding, SecParameterBlendBindingCount, CountParameters, blendBindings) ||
        !runs(SecBlendBindingFirstKey, SecBlendBindingKeyCount, CountBlendParameterBindings, n(CountKeys)) ||
        !indices(SecBlendKeyformBindingBinding, CountBlendKeyformBindings, 0, blendBindings - 1) ||
        !runs(SecBlendKeyformBindingFirstConstraint, SecBlendKeyformBindingConstraintCount, CountBlendKeyformBindings,
              n(CountConstraintIndices))) {
      return false;
    }
    for (std::int32_t b = 0; b < blendBindings; ++b) {
      if (!within(t_.i32(SecBlendBindingBaseKey)[b], 0,
                  static_cast<std::int64_t>(t_.i32(SecBlendBindingKeyCount)[b]) - 1)) {
        return false;
      }
    }
    return blendShapes(SecWarpBlendTarget, SecWarpBlendFirstBinding, SecWarpBlendBindingCount, CountWarpBlendShapes,
                       n(CountWarpDeformers), n(CountWarpKeyforms), SecWarpKeyformFirstPosition, SecWarpPointCount) &&
           blendShapes(SecArtMeshBlendTarget, SecArtMeshBlendFirstBinding, SecArtMeshBlendBindingCount,
                       CountArtMeshBlendShapes, n(CountArtMeshes), n(CountArtMeshKeyforms),
                       SecArtMeshKeyformFirstPosition, SecArtMeshVertexCount) &&
           indices(SecConstraintIndices, CountConstraintIndices, 0, n(CountConstraints) - 1) &&
           indices(SecConstraintParameter, CountConstraints, -1, n(CountParameters) - 1) &&
           runs(SecConstraintFirstValue, SecConstraintValueCount, CountConstraints, n(CountConstraintValues));
  }

  bool version5() const {
    const std::int64_t lastColor = static_cast<std::int64_t>(n(CountMultiplyColors)) - 1;
    return indices(SecWarpKeyformMultiplyIndex, CountWarpKeyforms, 0, lastColor) &&
           indices(SecWarpKeyformScreenIndex, CountWarpKeyforms, 0, lastColor) &&
           indices(SecRotationKeyformMultiplyIndex, CountRotationKeyforms, 0, lastColor) &&
           indices(SecRotationKeyformScreenIndex, CountRotationKeyforms, 0, lastColor) &&
           indices(SecArtMeshKeyformMultiplyIndex, CountArtMeshKeyforms, 0, lastColor) &&
           indices(SecArtMeshKeyformScreenIndex, CountArtMeshKeyforms, 0, lastColor) &&
           blendShapes(SecPartBlendTarget, SecPartBlendFirstBinding, SecPartBlendBindingCount, CountPartBlendShapes,
                       n(CountParts), n(CountPartKeyforms), -1, -1) &&
           blendShapes(SecRotationBlendTarget, SecRotationBlendFirstBinding, SecRotationBlendBindingCount,
                       CountRotationBlendShapes, n(CountRotationDeformers), n(CountRotationKeyforms), -1, -1) &&
           blendShapes(SecGlueBlendTarget, SecGlueBlendFirstBinding, SecGlueBlendBindingCount, CountGlueBlendShapes,
                       n(CountGlues), n(CountGlueKeyforms), -1, -1);
  }

  const RigTables& t_;
};

}  // namespace

std::int32_t checkRigConsistency(std::uint8_t* buffer, std::uint32_t size) {
  if (size < kMinimumFileSize) {
    logMessage("[KWM] [E]kwmHasRigConsistency: This rig3 size is invalid.\n");
    return 0;
  }
  if (!hasMagic(buffer)) {
    logMessage("[KWM] [E]kwmHasRigConsistency: FileType is invalid.\n");
    return 0;
  }
  const int versionByte = buffer[4];
  if (versionByte == 0) {
    logMessage("[KWM] [E]kwmHasRigConsistency: This rig3 ver is invalid [ver:%d].\n", versionByte);
    return 0;
  }
  if (versionByte > kLatestVersion) {
    logMessage("[KWM] [E]kwmHasRigConsistency: The Core unsupport later than rig3 ver:[%d]. This rig3 ver is [%d].\n",
               kLatestVersion, versionByte);
    return 0;
  }
  const bool reversed = isBigEndianFile(buffer);
  if (reversed) reverseOffsetTable(buffer);
  if (!layoutIsSound(buffer, size, versionByte, reversed)) {
    if (reversed) reverseOffsetTable(buffer);
    logMessage("[KWM] [E]kwmHasRigConsistency: Header section is invalid.\n");
    return 0;
  }
  const RigTables tables = RigTables::fromOffsets(buffer);
  if (reversed) {
    convertSections(tables);
    buffer[5] = 0;
  }
  if (!DataCheck(tables).run()) {
    logMessage("[KWM] [E]kwmHasRigConsistency: Data section is invalid.\n");
    return 0;
  }
  return 1;
}

}  // namespace kw::rig
