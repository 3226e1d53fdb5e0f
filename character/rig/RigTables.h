#pragma once

#include <cstdint>
#include <cstring>

#include "character/rig/RigSections.h"

// A typed view of a rig3 buffer: the address of every section the file's
// version has (null for the others) and its object counts. Revival stores
// the addresses in the buffer itself; the consistency test builds them aside
// from the offset table, before anything in the buffer is trusted.
namespace kw::rig {

class RigTables {
 public:
  // From the offset table, which must already be in the runtime's byte order.
  static RigTables fromOffsets(std::uint8_t* buffer);
  // From the address table that revival filled.
  static RigTables fromAddressTable(const std::uint8_t* buffer);

  int version() const { return version_; }
  std::uint8_t* base() const { return base_; }
  std::uint8_t* raw(int section) const { return sections_[section]; }

  // Object counts; valid once the count table is in the runtime's byte order.
  std::int32_t count(int slot) const {
    std::int32_t value;
    std::memcpy(&value, sections_[SecCounts] + 4 * slot, 4);
    return value;
  }

  const std::int32_t* i32(int section) const { return reinterpret_cast<const std::int32_t*>(sections_[section]); }
  const float* f32(int section) const { return reinterpret_cast<const float*>(sections_[section]); }
  const std::uint16_t* u16(int section) const { return reinterpret_cast<const std::uint16_t*>(sections_[section]); }
  const std::uint8_t* u8(int section) const { return sections_[section]; }
  const char* id(int section, std::int32_t index) const {
    return reinterpret_cast<const char*>(sections_[section] + kIdSize * static_cast<std::size_t>(index));
  }
  std::int32_t* mutableI32(int section) const { return reinterpret_cast<std::int32_t*>(sections_[section]); }
  float* mutableF32(int section) const { return reinterpret_cast<float*>(sections_[section]); }
  std::uint16_t* mutableU16(int section) const { return reinterpret_cast<std::uint16_t*>(sections_[section]); }

  // Sections a version lacks read as null; these report whether it has one.
  bool has(int section) const { return sections_[section] != nullptr; }

 private:
  std::uint8_t* base_ = nullptr;
  int version_ = 1;
  std::uint8_t* sections_[kSectionCount] = {};
};

// The version byte as the core treats it (0 reads as 1).
int effectiveVersion(std::uint8_t versionByte);

}  // namespace kw::rig
