#include "features/sensing/NativeScreenSampling.h"

#include <algorithm>
#include <array>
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

// Myers' bit-vector algorithm in Hyyrö's blocked form: the columns of the
// dynamic-programming table are kept as +1/-1 vertical differences, 64 rows
// a word, so a 2,000-unit pair costs 32 words a unit instead of 2,000 cells.
// The shorter text runs down the rows.
std::int64_t NativeScreenSampling::editDistance(std::u16string_view a, std::u16string_view b) {
  // What both share at either end costs nothing and changes nothing.
  while (!a.empty() && !b.empty() && a.front() == b.front()) {
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  while (!a.empty() && !b.empty() && a.back() == b.back()) {
    a.remove_suffix(1);
    b.remove_suffix(1);
  }
  if (a.size() > b.size()) std::swap(a, b);
  if (a.empty()) return static_cast<std::int64_t>(b.size());

  constexpr std::size_t bits = 64;
  const std::size_t m = a.size();
  const std::size_t words = (m + bits - 1) / bits;

  // One row of match masks per distinct unit of `a`, and a last row of
  // zeros for the units it does not hold. ASCII is looked up directly, the
  // rest in the sorted list of the others.
  std::vector<char16_t> others;
  for (const char16_t c : a) {
    if (c >= 128) others.push_back(c);
  }
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  constexpr std::uint32_t absentASCII = ~std::uint32_t{0};
  std::array<std::uint32_t, 128> asciiRow;
  asciiRow.fill(absentASCII);
  std::uint32_t rows = 0;
  for (const char16_t c : a) {
    if (c < 128 && asciiRow[c] == absentASCII) asciiRow[c] = rows++;
  }
  const std::uint32_t firstOther = rows;
  const std::uint32_t absent = firstOther + static_cast<std::uint32_t>(others.size());
  const auto rowOf = [&](char16_t c) -> std::uint32_t {
    if (c < 128) return asciiRow[c] == absentASCII ? absent : asciiRow[c];
    const auto it = std::lower_bound(others.begin(), others.end(), c);
    if (it == others.end() || *it != c) return absent;
    return firstOther + static_cast<std::uint32_t>(it - others.begin());
  };
  std::vector<std::uint64_t> masks((static_cast<std::size_t>(absent) + 1) * words, 0);
  for (std::size_t i = 0; i < m; ++i) {
    masks[rowOf(a[i]) * words + i / bits] |= std::uint64_t{1} << (i % bits);
  }

  // Column 0 rises by one each row; the top row rises by one each column.
  std::vector<std::uint64_t> positive(words, ~std::uint64_t{0});
  std::vector<std::uint64_t> negative(words, 0);
  const std::uint64_t lastBit = std::uint64_t{1} << ((m - 1) % bits);
  constexpr std::uint64_t highBit = std::uint64_t{1} << (bits - 1);
  std::int64_t distance = static_cast<std::int64_t>(m);
  for (const char16_t c : b) {
    const std::uint64_t* match = &masks[rowOf(c) * words];
    int carry = 1;
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t pv = positive[w];
      const std::uint64_t mv = negative[w];
      std::uint64_t eq = match[w];
      const std::uint64_t xv = eq | mv;
      if (carry < 0) eq |= 1;
      const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
      std::uint64_t ph = mv | ~(xh | pv);
      std::uint64_t mh = pv & xh;
      // Bits above the last row of the last word are never read: carries
      // and shifts only move upwards.
      const std::uint64_t top = w + 1 == words ? lastBit : highBit;
      const int out = (ph & top) ? 1 : (mh & top) ? -1 : 0;
      ph <<= 1;
      mh <<= 1;
      if (carry < 0) {
        mh |= 1;
      } else if (carry > 0) {
        ph |= 1;
      }
      positive[w] = mh | ~(xv | ph);
      negative[w] = ph & xv;
      carry = out;
    }
    distance += carry;
  }
  return distance;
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
