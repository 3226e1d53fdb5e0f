#include "features/sensing/NativeScreenSampling.h"

#include <algorithm>
#include <bit>

#include "support/text/Text.h"

namespace {

constexpr std::size_t prefixUnits = 2000;
constexpr int similarBits = 7;

bool isSamplingWhitespace(char32_t c) {
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::optional<std::uint64_t> parseHash(const std::optional<std::string>& hash) {
  if (!hash || hash->size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : *hash) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = (value << 4) | digit;
  }
  return value;
}

}  // namespace

std::string NativeScreenSampling::normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = kw::text::nextScalar(text, i);
    if (isSamplingWhitespace(c)) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    // Ill-formed bytes are kept as they stand: only white space is touched.
    out.append(text.substr(start, i - start));
  }
  return out;
}

std::int64_t NativeScreenSampling::editDistance(std::u16string_view a, std::u16string_view b) {
  std::vector<std::int64_t> previous(b.size() + 1);
  std::vector<std::int64_t> current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<std::int64_t>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<std::int64_t>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::int64_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::optional<int> NativeScreenSampling::visualDistance(const std::optional<std::string>& a,
                                                        const std::optional<std::string>& b) {
  const std::optional<std::uint64_t> x = parseHash(a);
  const std::optional<std::uint64_t> y = parseHash(b);
  if (!x || !y) return std::nullopt;
  return std::popcount(*x ^ *y);
}

NativeScreenSampling::Decision NativeScreenSampling::assess(
    const std::optional<std::string>& previousText, std::string_view nextText,
    const std::optional<std::string>& previousVisualHash, const std::optional<std::string>& nextVisualHash,
    const std::optional<std::string>& previousDisplayHash, const std::optional<std::string>& nextDisplayHash,
    double minTextDeltaRatio) {
  const std::string next = normalize(nextText);
  Decision decision;
  decision.textLength = static_cast<std::int64_t>(kw::text::utf16Length(next));
  if (next.empty()) {
    decision.reason = "empty_text";
    return decision;
  }
  if (!previousText || previousText->empty()) {
    decision.keep = true;
    decision.reason = "first_sample";
    return decision;
  }
  const std::string prev = normalize(*previousText);
  if (prev.empty()) {
    decision.keep = true;
    decision.reason = "previous_empty";
    return decision;
  }
  // Texts that differ only in their Unicode composition are the same text.
  const std::string prevNFC = kw::text::nfc(prev);
  const std::string nextNFC = kw::text::nfc(next);
  if (prevNFC == nextNFC) {
    const std::optional<int> d = previousDisplayHash && nextDisplayHash
                                     ? visualDistance(previousDisplayHash, nextDisplayHash)
                                     : visualDistance(previousVisualHash, nextVisualHash);
    decision.deltaRatio = 0.0;
    decision.visualHashDistance = d;
    decision.keep = !d || *d >= similarBits;
    decision.reason = decision.keep ? "changed" : "same_text";
    return decision;
  }
  const std::optional<int> d = visualDistance(previousVisualHash, nextVisualHash);
  const bool similar = d && *d < similarBits;

  std::u16string a = kw::text::toUTF16(prev);
  std::u16string b = kw::text::toUTF16(next);
  a.resize(std::min(a.size(), prefixUnits));
  b.resize(std::min(b.size(), prefixUnits));
  const double ratio = static_cast<double>(editDistance(a, b)) /
                       static_cast<double>(std::max<std::size_t>({a.size(), b.size(), 1}));
  decision.deltaRatio = ratio;
  decision.visualHashDistance = d;

  // A new line of some length that the previous text did not hold is news
  // even when the whole text barely changed.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= nextText.size()) {
    const std::size_t end = std::min(nextText.find('\n', start), nextText.size());
    std::string line = normalize(nextText.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.size() >= 2) {
    for (const std::string& line : lines) {
      if (kw::text::utf16Length(line) > 7 && prevNFC.find(kw::text::nfc(line)) == std::string::npos) {
        decision.keep = true;
        decision.reason = "changed";
        return decision;
      }
    }
  }
  if (ratio >= minTextDeltaRatio) {
    decision.keep = true;
    decision.reason = "changed";
  } else {
    decision.keep = !similar;
    decision.reason = similar ? "low_delta" : "changed";
  }
  return decision;
}
