#include "features/sensing/NativeScreenSampling.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Decision = NativeScreenSampling::Decision;
using std::nullopt;
using Hash = std::optional<std::string>;

const std::string zero = "0000000000000000";

TEST(NativeScreenSampling, NormalizeFoldsEveryWhitespaceOfTheSet) {
  EXPECT_EQ(NativeScreenSampling::normalize(" Hello\t  world\r\n"), "Hello world");
  EXPECT_EQ(NativeScreenSampling::normalize("a\u00a0\u2007\u200a\ufeffb\u3000"), "a b");
  // U+200B is not in the set and stays.
  EXPECT_EQ(NativeScreenSampling::normalize("a\u200bb"), "a\u200bb");
}

struct Case {
  const char* name;
  std::optional<std::string> previous;
  std::string next;
  Hash previousVisual, nextVisual, previousDisplay, nextDisplay;
  double minimum;
  Decision expected;
};

class Assess : public testing::TestWithParam<Case> {};

TEST_P(Assess, Decides) {
  const Case& c = GetParam();
  const Decision d = NativeScreenSampling::assess(c.previous, c.next, c.previousVisual, c.nextVisual,
                                                  c.previousDisplay, c.nextDisplay, c.minimum);
  EXPECT_EQ(d.keep, c.expected.keep);
  EXPECT_EQ(d.reason, c.expected.reason);
  EXPECT_EQ(d.textLength, c.expected.textLength);
  ASSERT_EQ(d.deltaRatio.has_value(), c.expected.deltaRatio.has_value());
  if (d.deltaRatio) {
    EXPECT_NEAR(*d.deltaRatio, *c.expected.deltaRatio, 1e-12);
  }
  EXPECT_EQ(d.visualHashDistance, c.expected.visualHashDistance);
}

const std::string tenA = "abcdefghij";
const std::string tenB = "abcdefghiX";

INSTANTIATE_TEST_SUITE_P(
    Cases, Assess,
    testing::Values(
        Case{"OnlyWhitespace", "x", "  \u3000 ", zero, zero, zero, zero, 0.2, {false, "empty_text", 0, nullopt, nullopt}},
        Case{"NoPrevious", nullopt, "abc", nullopt, nullopt, nullopt, nullopt, 0.2,
             {true, "first_sample", 3, nullopt, nullopt}},
        Case{"EmptyPrevious", "", "abc", nullopt, nullopt, nullopt, nullopt, 0.2,
             {true, "first_sample", 3, nullopt, nullopt}},
        Case{"BlankPrevious", " ", "abc", nullopt, nullopt, nullopt, nullopt, 0.2,
             {true, "previous_empty", 3, nullopt, nullopt}},
        Case{"SameTextSixBits", "same", " same ", zero, "ffffffffffffffff", zero, "000000000000003F", 0.2,
             {false, "same_text", 4, 0.0, 6}},
        Case{"SameTextSevenBits", "same", "same", zero, zero, zero, "000000000000007f", 0.2,
             {true, "changed", 4, 0.0, 7}},
        Case{"SameTextDisplayHashMissingVisualDecides", "same", "same", zero, "0000000000000001", nullopt, zero, 0.2,
             {false, "same_text", 4, 0.0, 1}},
        Case{"SameTextUnreadableHash", "same", "same", "xyz", zero, nullopt, nullopt, 0.2,
             {true, "changed", 4, 0.0, nullopt}},
        Case{"SameTextFifteenDigits", "same", "same", "000000000000000", zero, nullopt, nullopt, 0.2,
             {true, "changed", 4, 0.0, nullopt}},
        // "é" composed and decomposed is the same text.
        Case{"CanonicallyEquivalent", "caf\u00e9", "cafe\u0301", zero, zero, nullopt, nullopt, 0.2,
             {false, "same_text", 5, 0.0, 0}},
        Case{"LowDelta", tenA, tenB, zero, "0000000000000003", nullopt, nullopt, 0.2,
             {false, "low_delta", 10, 0.1, 2}},
        Case{"LowDeltaButImageChanged", tenA, tenB, zero, "00000000000001ff", nullopt, nullopt, 0.2,
             {true, "changed", 10, 0.1, 9}},
        Case{"LowDeltaNoVisualHash", tenA, tenB, nullopt, zero, zero, zero, 0.2, {true, "changed", 10, 0.1, nullopt}},
        Case{"RatioAtMinimum", tenA, tenB, zero, zero, nullopt, nullopt, 0.1, {true, "changed", 10, 0.1, 0}},
        // A second line of 13 units that is new: kept despite a low ratio.
        Case{"NewLine", std::string(98, 'a'),
             std::string(98, 'a') + "\nnew line here",
             zero, zero, nullopt, nullopt, 0.2, {true, "changed", 112, 14.0 / 112.0, 0}},
        // Seven units is not enough for the new-line rule.
        Case{"NewLineTooShort",
             std::string(98, 'a'),
             std::string(98, 'a') + "\n1234567",
             zero, zero, nullopt, nullopt, 0.2, {false, "low_delta", 106, 8.0 / 106.0, 0}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(NativeScreenSampling, DifferencesBeyondTwoThousandUnitsDoNotCount) {
  const std::string shared(2000, 'a');
  const Decision d =
      NativeScreenSampling::assess(shared + "bbbb", shared + "cccccccc", zero, zero, nullopt, nullopt, 0.2);
  EXPECT_FALSE(d.keep);
  EXPECT_EQ(d.reason, "low_delta");
  EXPECT_EQ(d.deltaRatio, 0.0);
}

TEST(NativeScreenSampling, EditDistanceCountsUTF16Units) {
  EXPECT_EQ(NativeScreenSampling::editDistance(u"kitten", u"sitting"), 3);
  EXPECT_EQ(NativeScreenSampling::editDistance(u"", u"abc"), 3);
  // One astral character is two units.
  EXPECT_EQ(NativeScreenSampling::editDistance(u"a\U0001F600", u"a"), 2);
}

}  // namespace
