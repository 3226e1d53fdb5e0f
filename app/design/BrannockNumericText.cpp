#include "app/design/BrannockNumericText.h"

#include <algorithm>
#include <cstddef>

#include "support/text/Text.h"

namespace kw::BrannockNumericText {

namespace {

std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end : text::characterBoundaries(text)) {
    out.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

// A character is a digit when it starts with one of the Unicode decimal
// digits the interface shows: ASCII and the full-width forms of CJK text.
bool isDigit(const std::string& character) {
  if (character.empty()) return false;
  std::size_t i = 0;
  const char32_t c = text::nextScalar(character, i);
  return (c >= U'0' && c <= U'9') || (c >= U'\uFF10' && c <= U'\uFF19');
}

Slot place(std::string from, std::string to) {
  if (from == to) return {std::move(from), std::move(to), Change::kept};
  const Change change = isDigit(from) || isDigit(to) ? Change::rolled : Change::faded;
  return {std::move(from), std::move(to), change};
}

}  // namespace

Transition transition(std::string_view from, std::string_view to, bool reduceMotion) {
  if (reduceMotion || from == to || from.empty() || to.empty()) return {};
  const std::vector<std::string> before = characters(from);
  const std::vector<std::string> after = characters(to);
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  Transition out;
  for (std::size_t i = 0; i < prefix; ++i) out.slots.push_back(place(before[i], after[i]));
  // The changed stretches, aligned at their trailing ends.
  const std::size_t changedBefore = before.size() - prefix - suffix;
  const std::size_t changedAfter = after.size() - prefix - suffix;
  const std::size_t changed = std::max(changedBefore, changedAfter);
  for (std::size_t k = 0; k < changed; ++k) {
    const std::size_t fromEnd = changed - k;  // places before the stretch's end
    std::string old = fromEnd <= changedBefore ? before[prefix + changedBefore - fromEnd] : std::string();
    std::string now = fromEnd <= changedAfter ? after[prefix + changedAfter - fromEnd] : std::string();
    out.slots.push_back(place(std::move(old), std::move(now)));
  }
  for (std::size_t i = suffix; i > 0; --i) out.slots.push_back(place(before[before.size() - i], after[after.size() - i]));
  out.animation = NativeMotion::animation(NativeMotion::Kind::data, false);
  return out;
}

}  // namespace kw::BrannockNumericText
