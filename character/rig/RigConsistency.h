#pragma once

#include <cstdint>

// The structural test of a rig3 file that must pass before an untrusted file
// is revived: a sound header, sections inside the buffer in table order, and
// every count, index and run inside its target. A big-endian file leaves the
// test converted to little-endian once its layout is sound.
namespace kw::rig {

// 1 when the file passes, else 0 after logging one message. The buffer is a
// non-zero multiple of 64 bytes long.
std::int32_t checkRigConsistency(std::uint8_t* buffer, std::uint32_t size);

}  // namespace kw::rig
