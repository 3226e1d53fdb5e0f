#pragma once

#include <cstdint>
#include <vector>

#include "tools/rig3/Rig3Model.h"

// Builds rig3 files from a model description: every version from 1 to 5, in
// either byte order, padded to a multiple of 64 bytes.
namespace kw::rig3 {

enum class ByteOrder { Little, Big };

// Throws std::invalid_argument when the description does not fit the
// version or is inconsistent (keyform counts, point counts, id lengths,
// indices out of range).
std::vector<std::uint8_t> writeRig3(const Model& model, int version, ByteOrder order);

}  // namespace kw::rig3
