#include "character/rig/RigByteOrder.h"

#include <utility>

namespace kw::rig {

namespace {

void reverse4(std::uint8_t* p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

void reverse2(std::uint8_t* p) { std::swap(p[0], p[1]); }

}  // namespace

bool isBigEndianFile(const std::uint8_t* buffer) { return buffer[5] != 0; }

void reverseOffsetTable(std::uint8_t* buffer) {
  for (int i = 0; i < kOffsetTableEntries; ++i) reverse4(buffer + kOffsetTableStart + 4 * i);
}

void convertSections(const RigTables& tables) {
  // Files before version 5 only need 128 bytes of count table; converting
  // the reserved slots behind them could reach into the canvas record.
  std::uint8_t* counts = tables.raw(SecCounts);
  const int slots = static_cast<int>(countTableBytes(tables.version()) / 4);
  for (int i = 0; i < slots; ++i) reverse4(counts + 4 * i);
  std::uint8_t* canvas = tables.raw(SecCanvas);
  for (int i = 0; i < 5; ++i) reverse4(canvas + 4 * i);

  const int last = lastSectionOf(tables.version());
  for (int s = SecCanvas + 1; s <= last; ++s) {
    const SectionInfo& info = kSections[s];
    const std::int32_t n = tables.count(info.count);
    std::uint8_t* p = tables.raw(s);
    if (info.element == Element::Int32 || info.element == Element::Float32) {
      for (std::int32_t i = 0; i < n; ++i) reverse4(p + 4 * static_cast<std::size_t>(i));
    } else if (info.element == Element::UInt16) {
      for (std::int32_t i = 0; i < n; ++i) reverse2(p + 2 * static_cast<std::size_t>(i));
    }
  }
}

}  // namespace kw::rig
