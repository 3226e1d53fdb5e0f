#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/documents/ClientCatalog.h"

namespace kw {

// Every text the program shows goes through here. Code asks for a text by
// its zh-CN wording (the catalog key), optionally with "%@" arguments, and
// gets the wording of an interface language: zh-CN, en-US or ja-JP. Texts
// put together before they got here (a sentence with a number already in
// it) are matched against the catalog keys that hold "%@".
//
// Safe from any thread: the catalog and templates are built once on first
// use and read-only afterwards; the fallback cache locks.
class NativeLocalization {
 public:
  static constexpr std::string_view supportedLanguages[] = {"zh-CN", "en-US", "ja-JP"};

  // The current interface language; "zh-CN" until set. Written at launch
  // and by NativeLanguage::apply on the main thread, read from anywhere.
  static std::string language();
  static void setLanguage(std::string_view identifier);

  // `requested` when it is exactly a supported identifier; otherwise the
  // system's first preference decides: "zh…" gives zh-CN (Traditional
  // Chinese included), "ja…" ja-JP, anything else, or none, en-US.
  static std::string resolve(std::string_view requested, const std::vector<std::string>& preferredLanguages);

  // The text of `key` in `language` (resolved against the system's
  // preferences read fresh) with the arguments filled in order. A key not
  // in the catalog with arguments comes back with them filled in; without
  // arguments it is matched against the templates (cached per language). A
  // lookup never fails: what cannot be translated comes back unchanged.
  static std::string text(std::string_view key, std::string_view language,
                          std::span<const std::string_view> arguments = {});

  // The catalog document's rows.
  static const CatalogEntries& catalog();

  // The user's preferred languages, most preferred first, from LANGUAGE
  // (a colon list) and then the messages locale (LC_ALL, else LC_MESSAGES,
  // else LANG), as "ll-RR" identifiers. Tests replace the source; an empty
  // function restores the environment.
  using PreferredLanguagesSource = std::function<std::vector<std::string>()>;
  static std::vector<std::string> systemPreferredLanguages();
  static void setPreferredLanguagesSource(PreferredLanguagesSource source);
  static std::vector<std::string> preferredLanguagesFromEnvironment(const char* language, const char* lcAll,
                                                                    const char* lcMessages, const char* lang);

  // What the template cache holds for a text not in the catalog, if anything.
  static std::optional<std::string> cachedFallback(std::string_view resolvedLanguage, std::string_view key);
};

// Fills "%@" placeholders in order: each argument replaces the first "%@"
// left, searching from the start again, so an argument holding "%@" takes
// the next argument there. Extra arguments are dropped; unfilled "%@" stay.
std::string substituteArguments(std::string text, std::span<const std::string_view> arguments);

// The text for a catalog key in the current interface language, with "%@"
// placeholders filled from `arguments` in order.
std::string L(std::string_view key, std::initializer_list<std::string_view> arguments = {});

}  // namespace kw
