#include "backend/clientrules/TextPattern.h"

#include <map>
#include <mutex>

namespace kw::clientrules::text {

using ::kw::text::Regex;

namespace {

constexpr std::string_view kSpaceClass =
    "[\\u0009-\\u000d\\u0020\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff]";
constexpr std::string_view kNonSpaceClass =
    "[^\\u0009-\\u000d\\u0020\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff]";

std::string replaceText(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

struct StripPatterns {
  Regex open;
  Regex close;
  Regex tag;
};

// The tag names are constants of the rules, so each pair is compiled once
// per process and kept.
const StripPatterns& stripPatterns(std::string_view tag) {
  static std::mutex lock;
  static std::map<std::string, StripPatterns, std::less<>> cache;
  std::lock_guard<std::mutex> hold(lock);
  auto it = cache.find(tag);
  if (it == cache.end()) {
    std::string name(tag);
    StripPatterns p{rx("(?i)<" + name + ">"), rx("(?i)</" + name + ">"), rx("(?i)</?" + name + ">")};
    it = cache.emplace(name, std::move(p)).first;
  }
  return it->second;
}

}  // namespace

bool isScriptWhitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

Regex rx(std::string_view pattern) {
  std::string p = replaceText(std::string(pattern), "\\s", kSpaceClass);
  p = replaceText(std::move(p), "\\S", kNonSpaceClass);
  return Regex(p, Regex::unixLines);
}

std::u16string replace(std::u16string_view text, const Regex& pattern, std::u16string_view replacement) {
  return pattern.replaceAll(text, replacement);
}

std::optional<Element> firstElement(std::u16string_view text, std::string_view tag, std::size_t from) {
  const auto& p = stripPatterns(tag);
  auto open = p.open.firstMatch(text, from);
  if (!open) return std::nullopt;
  auto close = p.close.firstMatch(text, open->span.end);
  if (!close) return std::nullopt;
  return Element{open->span.begin, open->span.end, close->span.begin, close->span.end};
}

std::u16string strip(std::u16string_view text, std::string_view tag) {
  std::u16string without;
  std::size_t scan = 0;
  while (auto e = firstElement(text, tag, scan)) {
    without.append(text.substr(scan, e->begin - scan));
    scan = e->end;
  }
  without.append(text.substr(scan));
  return stripPatterns(tag).tag.replaceAll(std::u16string_view(without), u"");
}

}  // namespace kw::clientrules::text
