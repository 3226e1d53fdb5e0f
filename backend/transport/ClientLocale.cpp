#include "backend/transport/ClientLocale.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlphanumeric(char c) { return isLetter(c) || isDigit(c); }
bool allLetters(std::string_view s) { return std::all_of(s.begin(), s.end(), isLetter); }
bool allDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), isDigit); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string_view> subtags(std::string_view tag) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t hyphen = tag.find('-');
    parts.push_back(tag.substr(0, hyphen));
    if (hyphen == std::string_view::npos) return parts;
    tag.remove_prefix(hyphen + 1);
  }
}

bool wellFormed(std::string_view tag) {
  if (tag.size() > 128) return false;
  const std::vector<std::string_view> parts = subtags(tag);
  const std::string_view language = parts[0];
  if (language.size() < 2 || language.size() > 8 || language.size() == 4 || !allLetters(language)) return false;
  for (std::string_view part : parts) {
    if (part.empty() || part.size() > 8 || !std::all_of(part.begin(), part.end(), isAlphanumeric)) return false;
  }
  std::size_t p = 1;
  if (parts.size() >= 2 && parts[1].size() == 4 && allLetters(parts[1])) p = 2;  // script
  if (p < parts.size() &&
      ((parts[p].size() == 2 && allLetters(parts[p])) || (parts[p].size() == 3 && allDigits(parts[p])))) {
    ++p;  // region
  }
  std::set<std::string> variants;
  while (p < parts.size() && parts[p].size() >= 4) {
    if (parts[p].size() == 4 && !isDigit(parts[p][0])) return false;
    if (!variants.insert(lower(parts[p])).second) return false;
    ++p;
  }
  std::set<std::string> singletons;
  while (p < parts.size()) {
    if (parts[p].size() != 1) return false;
    if (parts[p] == "x" || parts[p] == "X") return p + 1 < parts.size();  // private use
    if (!singletons.insert(lower(parts[p])).second) return false;
    ++p;
    if (p >= parts.size() || parts[p].size() < 2) return false;
    while (p < parts.size() && parts[p].size() >= 2) ++p;
  }
  return true;
}

}  // namespace

std::string ClientLocale::resolve(const std::optional<std::string>& locale) {
  std::string candidate;
  if (locale) {
    candidate = *locale;
  } else {
    std::vector<std::string> preferred = NativeLocalization::systemPreferredLanguages();
    candidate = preferred.empty() ? "en" : preferred.front();
  }
  if (!wellFormed(candidate)) throw BackendFailure("invalid_client_locale");
  return candidate;
}

}  // namespace kw
