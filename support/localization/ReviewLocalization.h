#pragma once

#include <span>
#include <string_view>

namespace kw {

// The review window's texts, built in beneath the catalog document: a key
// that the document has keeps the document's row. Every key is also in the
// document today, so the table only matters for a catalog that lost one.
struct ReviewLocalization {
  struct Entry {
    std::string_view key;
    std::string_view zhCN;
    std::string_view enUS;
    std::string_view jaJP;
  };
  static std::span<const Entry> entries();
};

}  // namespace kw
