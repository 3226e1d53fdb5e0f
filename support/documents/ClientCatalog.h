#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kw {

// The interface languages, in the order rows store them.
enum class CatalogLanguage : std::uint8_t { zhCN, enUS, jaJP };

// "zh-CN", "en-US" or "ja-JP" (exact, case matters); none for anything else.
std::optional<CatalogLanguage> catalogLanguage(std::string_view identifier);
std::string_view catalogLanguageIdentifier(CatalogLanguage language);

// One entry of the UI text catalog: the entry's text in each interface
// language. Texts for other locales are checked when decoding but not kept,
// since nothing can ask for them.
struct CatalogRow {
  std::array<std::string, 3> texts;
  std::uint8_t present = 0;  // one bit per CatalogLanguage

  const std::string* text(CatalogLanguage language) const {
    auto i = static_cast<std::size_t>(language);
    return (present >> i) & 1 ? &texts[i] : nullptr;
  }
  void set(CatalogLanguage language, std::string value) {
    auto i = static_cast<std::size_t>(language);
    texts[i] = std::move(value);
    present = static_cast<std::uint8_t>(present | (1u << i));
  }
  bool operator==(const CatalogRow&) const = default;
};

// Lets the catalog be probed with a string_view without building a string.
struct CatalogKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using CatalogEntries = std::unordered_map<std::string, CatalogRow, CatalogKeyHash, std::equal_to<>>;

// The UI text catalog document: source text -> (language -> text).
struct ClientCatalog {
  std::int64_t schemaVersion = 0;
  std::vector<std::string> locales;
  CatalogEntries entries;

  // Decodes the document's JSON text straight into the lookup table, in one
  // pass without building a JSON tree (the catalog holds thousands of
  // entries and is read on the first text lookup). Checks, in this order:
  // the JSON itself, "schemaVersion" (present, an integer, and 1), then the
  // record. Throws DocumentDecodingError.
  static ClientCatalog decode(std::string_view json);
};

}  // namespace kw
