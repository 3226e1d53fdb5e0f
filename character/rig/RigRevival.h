#pragma once

#include <cstdint>

// Revival turns a rig3 file in a caller's buffer into a rig in place: byte
// order, address table, cleaned mask lists, run-time address arrays and the
// texture-space mirroring. It trusts offsets and indices; untrusted files go
// through the consistency test first.
namespace kw::rig {

// The rig (the buffer's address), or null when the magic or version is refused.
std::uint8_t* reviveRig(std::uint8_t* buffer);

// The version byte, or 0 (with a message) when the magic is wrong.
std::uint32_t readRigVersion(const std::uint8_t* buffer);

bool hasMagic(const std::uint8_t* buffer);

}  // namespace kw::rig
