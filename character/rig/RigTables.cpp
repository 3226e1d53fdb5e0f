#include "character/rig/RigTables.h"

namespace kw::rig {

int effectiveVersion(std::uint8_t versionByte) { return versionByte == 0 ? 1 : versionByte; }

RigTables RigTables::fromOffsets(std::uint8_t* buffer) {
  RigTables tables;
  tables.base_ = buffer;
  tables.version_ = effectiveVersion(buffer[4]);
  const int last = lastSectionOf(tables.version_);
  for (int s = 0; s <= last; ++s) {
    std::int32_t offset;
    std::memcpy(&offset, buffer + kOffsetTableStart + 4 * s, 4);
    // Integer arithmetic: revival trusts offsets that may point anywhere.
    tables.sections_[s] =
        reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(buffer) + static_cast<std::intptr_t>(offset));
  }
  return tables;
}

RigTables RigTables::fromAddressTable(const std::uint8_t* buffer) {
  RigTables tables;
  // The rig is read-only after revival; the mutable view is only used by
  // revival itself, which owns the buffer at that time.
  tables.base_ = const_cast<std::uint8_t*>(buffer);
  tables.version_ = effectiveVersion(buffer[4]);
  const int last = lastSectionOf(tables.version_);
  for (int s = 0; s <= last; ++s) {
    std::memcpy(&tables.sections_[s], buffer + kAddressTableStart + 8 * kSections[s].addressSlot,
                sizeof(std::uint8_t*));
  }
  return tables;
}

}  // namespace kw::rig
