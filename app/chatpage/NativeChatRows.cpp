#include "app/chatpage/NativeChatRows.h"

#include <algorithm>
#include <cmath>

#include "app/design/BrannockPresentation.h"
#include "app/design/BrannockText.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

// Runs of white space (Unicode's White_Space) become one space; none at
// either end.
std::string normalized(std::string_view s) {
  std::string out;
  bool pendingSpace = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    const char32_t c = text::nextScalar(s, i);
    if (text::isUnicodeWhiteSpace(c)) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out.append(s.substr(start, i - start));
  }
  // Texts compare as canonically equivalent, whichever form they came in.
  return text::nfc(out);
}

}  // namespace

NativeChatRowPresentation nativeChatRowPresentation(const JSONValue& item, bool showsAvatar, bool canReadAloud) {
  const std::string role = brannockMessageSource(item).text("role", "");
  NativeChatRowPresentation row;
  row.userSide = role == "user";
  row.showsAvatar = !row.userSide && showsAvatar;
  if (row.showsAvatar) row.moodHeadPath = nativeChatBubblePresentation(item).moodHeadPath;
  row.offersReadAloud = role == "assistant" && canReadAloud;
  return row;
}

NativeSpokenRowDisplay nativeSpokenRowDisplay(const JSONValue& item, const NativeSpokenReplyState& spoken) {
  if (!spoken.text || !text::canonicallyEqual(*spoken.text, brannockMessageText(item))) return {};
  if (spoken.main.empty()) return {NativeSpokenRowForm::typing, "", ""};
  return {NativeSpokenRowForm::revealing, spoken.main, spoken.aside};
}

std::optional<std::size_t> nativeChatIndexForSpokenText(std::string_view spokenText,
                                                        const std::vector<JSONValue>& items) {
  const std::string spoken = normalized(spokenText);
  if (spoken.empty()) return std::nullopt;
  std::vector<std::pair<std::size_t, std::string>> candidates;
  for (std::size_t i = items.size(); i-- > 0;) {
    if (brannockMessageSource(items[i]).text("role", "") == "assistant") {
      candidates.emplace_back(i, normalized(brannockMessageText(items[i])));
    }
  }
  for (const auto& [index, message] : candidates) {
    if (message == spoken) return index;
  }
  for (const auto& [index, message] : candidates) {
    if (message.find(spoken) != std::string::npos) return index;
  }
  return std::nullopt;
}

std::string nativeChatQuoteTitle(std::string_view text) { return std::string(text::prefixCharacters(text, 24)); }

std::string nativeBrannockSystemIcon(const JSONValue& item) {
  return item.text("tone", "") == "character" ? "heart" : "checkmark";
}

double nativeChatTypingDotOpacity(int index, double seconds, bool reduceMotion) {
  if (reduceMotion) return 0.65;
  const double wave = std::sin(5 * seconds - 0.9 * index);
  return std::max(std::isfinite(wave) ? wave : 0.0, 0.0) * 0.65 + 0.35;
}

}  // namespace kw
