// The change test's edit distance against the plain table it replaces, over
// random pairs chosen to reach the word boundaries of the bit-parallel form:
// small alphabets (many matches), units on both sides of ASCII, CJK and
// surrogate pairs, lengths across 64 and over 2,000, and pairs that are
// edits of one another as well as unrelated ones.
#include "features/sensing/NativeScreenSampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The full dynamic-programming table, two rows at a time.
std::int64_t referenceDistance(std::u16string_view a, std::u16string_view b) {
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

struct Alphabet {
  const char* name;
  std::u16string units;
};

// Astral characters go in as their surrogate pairs; the last alphabet holds
// lone surrogates too, as ill-formed recognized text may.
const std::vector<Alphabet>& alphabets() {
  static const std::vector<Alphabet> all{
      {"two letters", u"ab"},
      {"four letters", u"acgt"},
      {"prose", u"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ.,0123456789"},
      {"latin and CJK", u"ab\u00e9\u4e00\u4e8c\u4e09\u56db"},
      {"CJK", u"\u65e5\u672c\u8a9e\u4e2d\u6587\u6f22\u5b57\u304b\u306a"},
      {"surrogate pairs", u"a\U0001F600\U0001F601\U00020000"},
      {"any unit", {u'a', 0x7f, 0x80, 0xff, 0x100, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xfffe, 0xffff}},
  };
  return all;
}

std::u16string randomText(std::mt19937& random, const std::u16string& units, std::size_t length) {
  std::u16string text;
  std::uniform_int_distribution<std::size_t> pick(0, units.size() - 1);
  while (text.size() < length) text.push_back(units[pick(random)]);
  return text;
}

// `text` after a few random insertions, deletions and substitutions.
std::u16string edited(std::mt19937& random, std::u16string text, const std::u16string& units, std::size_t edits) {
  std::uniform_int_distribution<std::size_t> pick(0, units.size() - 1);
  for (std::size_t e = 0; e < edits; ++e) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
    const int kind = std::uniform_int_distribution<int>(0, 2)(random);
    if (kind == 0 || text.empty()) {
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), units[pick(random)]);
    } else if (at < text.size()) {
      if (kind == 1) {
        text.erase(at, 1);
      } else {
        text[at] = units[pick(random)];
      }
    }
  }
  return text;
}

TEST(NativeScreenSamplingDistance, MatchesTheFullTableOnRandomPairs) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  for (const Alphabet& alphabet : alphabets()) {
    SCOPED_TRACE(alphabet.name);
    for (int n = 0; n < 500; ++n) {
      const std::u16string a = randomText(random, alphabet.units, length(random));
      const std::u16string b = n % 2 == 0 ? randomText(random, alphabet.units, length(random))
                                          : edited(random, a, alphabet.units, n % 40);
      ASSERT_EQ(NativeScreenSampling::editDistance(a, b), referenceDistance(a, b))
          << "lengths " << a.size() << " and " << b.size() << ", pair " << n;
      ASSERT_EQ(NativeScreenSampling::editDistance(b, a), referenceDistance(a, b)) << "swapped, pair " << n;
    }
  }
}

// Lengths at and around the 64-unit words, and pairs past the 2,000 units
// the change test compares.
TEST(NativeScreenSamplingDistance, MatchesTheFullTableAtWordBoundariesAndLongTexts) {
  std::mt19937 random(7);
  std::vector<std::pair<std::size_t, std::size_t>> lengths{{2047, 2100}, {2100, 1}};
  for (const std::size_t m : {1, 63, 64, 65, 127, 128, 129, 191, 192, 193}) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, m - 1, m, m + 1, std::size_t{70}}) {
      lengths.emplace_back(m, n);
    }
  }
  for (const Alphabet& alphabet : alphabets()) {
    SCOPED_TRACE(alphabet.name);
    for (const auto& [m, n] : lengths) {
      const std::u16string a = randomText(random, alphabet.units, m);
      const std::u16string unrelated = randomText(random, alphabet.units, n);
      const std::u16string near = edited(random, a, alphabet.units, 1 + m / 20);
      ASSERT_EQ(NativeScreenSampling::editDistance(a, unrelated), referenceDistance(a, unrelated))
          << "lengths " << m << " and " << n;
      ASSERT_EQ(NativeScreenSampling::editDistance(near, a), referenceDistance(near, a)) << "length " << m << " edited";
    }
  }
}

// Texts whose common ends are long and whose changes sit at the ends or at
// the very middle.
TEST(NativeScreenSamplingDistance, SharedEndsAndChangesAtTheEdges) {
  const std::u16string body(150, u'x');
  const struct {
    std::u16string a;
    std::u16string b;
  } cases[] = {
      {body, body},
      {body + u"a", body},
      {u"a" + body, body},
      {u"a" + body + u"b", u"b" + body + u"a"},
      {body + u"ab" + body, body + u"ba" + body},
      {body + u"\U0001F600" + body, body + u"\U0001F601" + body},
      {u"xxxxa", u"axxxx"},
      {body, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NativeScreenSampling::editDistance(c.a, c.b), referenceDistance(c.a, c.b))
        << "lengths " << c.a.size() << " and " << c.b.size();
  }
}

}  // namespace
