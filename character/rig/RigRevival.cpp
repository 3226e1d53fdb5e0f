#include "character/rig/RigRevival.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "character/rig/InterpolationKernels.h"
#include "character/rig/RigByteOrder.h"
#include "character/rig/RigLog.h"
#include "character/rig/RigTables.h"

namespace kw::rig {

namespace {

void printBanner() {
  char text[256];
  std::snprintf(text, sizeof text, "Rig Core Version %d.%d.%d", 5, 1, 0);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

void storeAddress(std::uint8_t* at, const void* address) { std::memcpy(at, &address, sizeof address); }

void buildAddressTable(std::uint8_t* buffer, const RigTables& tables) {
  const int last = lastSectionOf(tables.version());
  for (int s = 0; s <= last; ++s) {
    storeAddress(buffer + kAddressTableStart + 8 * kSections[s].addressSlot, tables.raw(s));
  }
}

// Negative mask entries mean "no mask"; they are squeezed out so that the
// renderer sees only real masking drawables.
void cleanMasks(const RigTables& t) {
  const std::int32_t meshes = t.count(CountArtMeshes);
  std::int32_t* masks = t.mutableI32(SecMasks);
  std::int32_t* maskCounts = t.mutableI32(SecArtMeshMaskCount);
  const std::int32_t* firstMask = t.i32(SecArtMeshFirstMask);
  for (std::int32_t m = 0; m < meshes; ++m) {
    std::int32_t* list = masks + firstMask[m];
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < maskCounts[m]; ++i) {
      if (list[i] >= 0) list[kept++] = list[i];
    }
    maskCounts[m] = kept;
  }
}

void fillIdAddresses(const RigTables& t, int addresses, int ids, int countSlot) {
  const std::int32_t n = t.count(countSlot);
  std::uint8_t* out = t.raw(addresses);
  for (std::int32_t i = 0; i < n; ++i) storeAddress(out + 8 * static_cast<std::size_t>(i), t.id(ids, i));
}

void fillRuntimeSpaces(const RigTables& t) {
  fillIdAddresses(t, SecPartIdAddresses, SecPartIds, CountParts);
  fillIdAddresses(t, SecDeformerIdAddresses, SecDeformerIds, CountDeformers);
  fillIdAddresses(t, SecArtMeshIdAddresses, SecArtMeshIds, CountArtMeshes);
  fillIdAddresses(t, SecParameterIdAddresses, SecParameterIds, CountParameters);
  fillIdAddresses(t, SecGlueIdAddresses, SecGlueIds, CountGlues);
  const std::int32_t meshes = t.count(CountArtMeshes);
  for (std::int32_t m = 0; m < meshes; ++m) {
    const std::size_t at = 8 * static_cast<std::size_t>(m);
    storeAddress(t.raw(SecArtMeshUvAddresses) + at, t.f32(SecUvs) + t.i32(SecArtMeshFirstUv)[m]);
    storeAddress(t.raw(SecArtMeshIndexAddresses) + at, t.u16(SecPositionIndices) + t.i32(SecArtMeshFirstIndex)[m]);
    storeAddress(t.raw(SecArtMeshMaskAddresses) + at, t.i32(SecMasks) + t.i32(SecArtMeshFirstMask)[m]);
  }
}

// The file's texture space runs the other way up: flip v and reverse each
// triangle's winding so that front faces stay front faces.
void mirrorTextureSpace(const RigTables& t) {
  const std::int32_t meshes = t.count(CountArtMeshes);
  std::uint16_t* indices = t.mutableU16(SecPositionIndices);
  float* uvs = t.mutableF32(SecUvs);
  for (std::int32_t m = 0; m < meshes; ++m) {
    std::uint16_t* tri = indices + t.i32(SecArtMeshFirstIndex)[m];
    const std::int32_t triangles = t.i32(SecArtMeshIndexCount)[m] / 3;
    for (std::int32_t i = 0; i < triangles; ++i) std::swap(tri[3 * i], tri[3 * i + 2]);
  }
  for (std::int32_t m = 0; m < meshes; ++m) {
    const std::int32_t vertices = t.i32(SecArtMeshVertexCount)[m];
    if (vertices <= 0) continue;
    float* uv = uvs + t.i32(SecArtMeshFirstUv)[m];
    for (std::int32_t i = 0; i < vertices; ++i) uv[2 * i + 1] = 1.0f - uv[2 * i + 1];
  }
}

}  // namespace

bool hasMagic(const std::uint8_t* buffer) { return std::memcmp(buffer, "RIG3", 4) == 0; }

std::uint32_t readRigVersion(const std::uint8_t* buffer) {
  if (!hasMagic(buffer)) {
    logMessage("[KWM] [E]kwmGetRigVersion is failed. Corrupted rig3 file.\n");
    return 0;
  }
  return buffer[4];
}

std::uint8_t* reviveRig(std::uint8_t* buffer) {
  printBanner();
  if (!hasMagic(buffer)) {
    logMessage("[KWM] [E]kwmReviveRigInPlace is failed. Corrupted  rig3 file.\n");
    return nullptr;
  }
  if (buffer[4] > kLatestVersion) {
    logMessage(
        "[KWM] [E]kwmReviveRigInPlace is failed. The Core unsupport later than rig3 ver:[%d]. This rig3 ver is [%d].\n",
        kLatestVersion, buffer[4]);
    return nullptr;
  }
  selectInterpolationKernels();

  if (isBigEndianFile(buffer)) {
    reverseOffsetTable(buffer);
    buffer[5] = 0;
    const RigTables tables = RigTables::fromOffsets(buffer);
    buildAddressTable(buffer, tables);
    convertSections(tables);
  } else {
    buildAddressTable(buffer, RigTables::fromOffsets(buffer));
  }
  const RigTables tables = RigTables::fromAddressTable(buffer);
  cleanMasks(tables);
  fillRuntimeSpaces(tables);
  const std::uint8_t canvasFlags = tables.u8(SecCanvas)[20];
  if ((canvasFlags & 1) == 0) mirrorTextureSpace(tables);
  return buffer;
}

}  // namespace kw::rig
