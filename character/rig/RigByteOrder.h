#pragma once

#include <cstdint>

#include "character/rig/RigTables.h"

// Big-endian rig3 files are converted in place to the runtime's order
// (little-endian) before anything reads them.
namespace kw::rig {

bool isBigEndianFile(const std::uint8_t* buffer);

void reverseOffsetTable(std::uint8_t* buffer);

// Converts the count table, the canvas record and every section of the
// file's version, element by element. The offset table must already be
// converted and `tables` built from it.
void convertSections(const RigTables& tables);

}  // namespace kw::rig
