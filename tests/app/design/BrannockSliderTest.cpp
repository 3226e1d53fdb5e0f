#include "app/design/BrannockSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kw {

namespace {

using Arrow = BrannockSlider::Arrow;
using Key = BrannockSlider::KeyResult;
using Modifiers = BrannockSlider::Modifiers;

// A slider whose caller records what it is told, in order: "begin", "end"
// and each stored value.
struct SliderFixture {
  std::vector<std::string> events;
  double value = 0;
  BrannockSlider slider;

  SliderFixture(double lower, double upper, double step, bool enabled = true)
      : slider(describe(lower, upper, step, enabled)) {}

  BrannockSlider::Description describe(double lower, double upper, double step, bool enabled) {
    BrannockSlider::Description d;
    d.lower = lower;
    d.upper = upper;
    d.step = step;
    d.enabled = enabled;
    d.setValue = [this](double v) {
      value = v;
      char text[32];
      std::snprintf(text, sizeof text, "%g", v);
      events.emplace_back(text);
    };
    d.onEditingChanged = [this](bool editing) { events.emplace_back(editing ? "begin" : "end"); };
    return d;
  }
};

using Events = std::vector<std::string>;

TEST(BrannockSliderTest, SnapsHalvesAwayFromZeroAndClamps) {
  struct Row {
    double v, lower, upper, step, expected;
  };
  const Row rows[] = {
      {0.3, 0, 1, 0.25, 0.25},
      {0.375, 0, 1, 0.25, 0.5},
      {0.125, 0, 1, 0.25, 0.25},
      {-0.125, -1, 1, 0.25, 0},  // steps count from the lower bound: 3.5 steps round to 4
      {1.2, 0, 1, 0.25, 1},
      {-0.2, 0, 1, 0.25, 0},
      {0.33, 0, 1, 0, 0.33},  // no step: no snapping
      {0.33, 0, 1, -1, 0.33},
      {5, 0.1, 0.9, 0.3, 0.9},  // a step past the bound is clamped back
      {std::numeric_limits<double>::quiet_NaN(), 2, 5, 0, 2},
      {std::numeric_limits<double>::quiet_NaN(), 2, 5, 0.5, 2},
      {std::numeric_limits<double>::infinity(), 2, 5, 0, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.v << " in " << row.lower << "..." << row.upper << " step " << row.step);
    EXPECT_DOUBLE_EQ(BrannockSlider::snapped(row.v, row.lower, row.upper, row.step), row.expected);
  }
}

TEST(BrannockSliderTest, ADragIsOneEditWhateverItsValues) {
  SliderFixture f(0, 1, 0.25);
  ASSERT_TRUE(f.slider.pressed());
  EXPECT_TRUE(f.slider.isEditing());
  EXPECT_EQ(f.slider.changed(0.3), 0.25) << "the knob jumps to the stored value";
  EXPECT_EQ(f.slider.changed(0.375), 0.5);
  EXPECT_EQ(f.slider.changed(0.9), 1);
  f.slider.released();
  EXPECT_FALSE(f.slider.isEditing());
  EXPECT_EQ(f.events, (Events{"begin", "0.25", "0.5", "1", "end"}));
  EXPECT_EQ(f.value, 1);
}

TEST(BrannockSliderTest, AChangeOutsideADragIsAnEditOfItsOwn) {
  SliderFixture f(0, 1, 0.25);
  f.slider.changed(0.3);
  EXPECT_EQ(f.events, (Events{"begin", "0.25", "end"}));
}

TEST(BrannockSliderTest, ArrowKeysMoveByTheIncrementAsOneEditEach) {
  struct Row {
    const char* name;
    double lower, upper, step, current;
    Arrow arrow;
    Modifiers modifiers;
    double expected;
  };
  const Row rows[] = {
      {"no step moves by a hundredth of the range", 0, 200, 0, 100, Arrow::right, {}, 102},
      {"up is right", 0, 200, 0, 100, Arrow::up, {}, 102},
      {"left", 0, 200, 0, 100, Arrow::left, {}, 98},
      {"down is left", 0, 200, 0, 100, Arrow::down, {}, 98},
      {"the step", 0, 1, 0.05, 0.5, Arrow::right, {}, 0.55},
      {"shift does not matter", 0, 1, 0.05, 0.5, Arrow::left, {true, false, false, false}, 0.45},
      {"right at the maximum stays there", 0, 1, 0.25, 1, Arrow::right, {}, 1},
      {"up at the maximum", 0, 1, 0.25, 1, Arrow::up, {}, 1},
      {"left at the minimum", 0, 1, 0.25, 0, Arrow::left, {}, 0},
      {"down at the minimum", 0, 1, 0.25, 0, Arrow::down, {}, 0},
      {"equal bounds without a step change nothing", 3, 3, 0, 3, Arrow::right, {}, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SliderFixture f(row.lower, row.upper, row.step);
    EXPECT_EQ(f.slider.arrowPressed(row.arrow, row.modifiers, row.current), Key::handled);
    ASSERT_EQ(f.events.size(), 3u);
    EXPECT_EQ(f.events.front(), "begin");
    EXPECT_EQ(f.events.back(), "end");
    EXPECT_NEAR(f.value, row.expected, 1e-12);
  }
}

TEST(BrannockSliderTest, CommandOptionAndControlArrowsGoToTheSlidersOwnHandling) {
  for (const Modifiers modifiers : {Modifiers{false, true, false, false}, Modifiers{false, false, true, false},
                                    Modifiers{false, false, false, true}, Modifiers{true, true, false, false}}) {
    SliderFixture f(0, 1, 0.25);
    EXPECT_EQ(f.slider.arrowPressed(Arrow::right, modifiers, 0.5), Key::passOn);
    EXPECT_TRUE(f.events.empty());
  }
}

TEST(BrannockSliderTest, ADisabledSliderIgnoresPointerAndKeysAndReportsNothing) {
  SliderFixture f(0, 1, 0.25, false);
  EXPECT_FALSE(f.slider.pressed());
  EXPECT_FALSE(f.slider.isEditing());
  f.slider.released();
  EXPECT_EQ(f.slider.arrowPressed(Arrow::right, {}, 0.5), Key::ignored);
  EXPECT_EQ(f.slider.arrowPressed(Arrow::right, {false, true, false, false}, 0.5), Key::ignored)
      << "not even handed on";
  EXPECT_TRUE(f.events.empty());
}

TEST(BrannockSliderTest, AnUpdateDuringTheCallbacksUsesTheNewDescription) {
  SliderFixture f(0, 1, 0.25);
  // The caller's binding answers a stored value with a new description, as
  // a view update does.
  auto described = f.describe(0, 10, 1, true);
  auto store = described.setValue;
  bool updated = false;
  BrannockSlider::Description first = f.describe(0, 1, 0.25, true);
  first.setValue = [&](double v) {
    store(v);
    if (!updated) {
      updated = true;
      f.slider.update(described);
    }
  };
  f.slider.update(first);
  EXPECT_EQ(f.slider.changed(0.3), 0.25);
  EXPECT_EQ(f.slider.changed(3.4), 3);
  EXPECT_EQ(f.events, (Events{"begin", "0.25", "end", "begin", "3", "end"}));
}

}  // namespace

}  // namespace kw
