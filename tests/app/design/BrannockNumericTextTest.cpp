#include "app/design/BrannockNumericText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {

namespace {

using BrannockNumericText::Change;
using BrannockNumericText::Slot;

// A compact picture of the places: "=a" a kept a, "9>0" a rolled place,
// "a~b" a faded one; an empty side is left blank ("" > "1" is ">1").
std::vector<std::string> picture(const std::vector<Slot>& slots) {
  std::vector<std::string> out;
  for (const Slot& s : slots) {
    switch (s.change) {
      case Change::kept:
        out.push_back("=" + s.to);
        break;
      case Change::rolled:
        out.push_back(s.from + ">" + s.to);
        break;
      case Change::faded:
        out.push_back(s.from + "~" + s.to);
        break;
    }
  }
  return out;
}

TEST(BrannockNumericTextTest, ChangedDigitsRollFromTheTrailingEndAndTheRestStays) {
  struct Row {
    const char* from;
    const char* to;
    std::vector<std::string> places;
  };
  const Row rows[] = {
      {"3 items", "4 items", {"3>4", "= ", "=i", "=t", "=e", "=m", "=s"}},
      // A digit more: the units stay aligned and the new digit rolls in in front.
      {"9", "10", {">1", "9>0"}},
      {"Page 9", "Page 10", {"=P", "=a", "=g", "=e", "= ", ">1", "9>0"}},
      {"100 of 100", "99 of 100", {"1>", "0>9", "0>9", "= ", "=o", "=f", "= ", "=1", "=0", "=0"}},
      // Only the places that differ move, a separator inside the number stays.
      {"1,999", "2,000", {"1>2", "=,", "9>0", "9>0", "9>0"}},
      {"12/40", "12/41", {"=1", "=2", "=/", "=4", "0>1"}},
      // Characters, not bytes: a CJK counter and full-width digits.
      {"第３章", "第４章", {"=第", "３>４", "=章"}},
      {"3 件", "12 件", {">1", "3>2", "= ", "=件"}},
      // Words without digits cross-fade, matched from the end as well.
      {"Ready", "Done", {"R~", "e~D", "a~o", "d~n", "y~e"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
    const auto t = BrannockNumericText::transition(row.from, row.to, false);
    EXPECT_EQ(picture(t.slots), row.places);
    ASSERT_TRUE(t.animation);
    EXPECT_EQ(*t.animation, *NativeMotion::animation(NativeMotion::Kind::data, false)) << "the data motion, 0.22 s";
  }
}

TEST(BrannockNumericTextTest, NothingMovesWithReduceMotionOrWithoutAChangeOfText) {
  struct Row {
    const char* from;
    const char* to;
    bool reduceMotion;
  };
  const Row rows[] = {
      {"3 items", "4 items", true},
      {"3 items", "3 items", false},
      // The text appears or goes away as a whole.
      {"", "4 items", false},
      {"4 items", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
    EXPECT_EQ(BrannockNumericText::transition(row.from, row.to, row.reduceMotion), BrannockNumericText::Transition{});
  }
}

}  // namespace

}  // namespace kw
