#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "character/behaviour/PetBodyExpression.h"

namespace kw {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Inputs {
  double t = 0, d = 1, s = 1, w = 0;
};

struct ValueCase {
  const char* text;
  double expected;
  Inputs in{};
};

std::string failureOf(const std::string& text) {
  try {
    PetBodyExpression expression(text);
  } catch (const PetBodyExpression::Failure& failure) {
    return failure.message();
  }
  return "<compiled>";
}

TEST(PetBodyExpression, EvaluatesPrecedenceGroupingAndEveryFunction) {
  const double pi = 3.141592653589793;
  const ValueCase cases[] = {
      {"1 - 2 - 3", -4},
      {"2 * 3 + 4", 10},
      {"2 + 3 * 4", 14},
      {"-2 * 3", -6},
      {"- -t", 2, {2}},
      {"1 + -2", -1},
      {"2 * -t", -6, {3}},
      {"1 < 2 < 3", 1},
      {"3 > 2 > 1", 0},
      {"t + 1 < d * 2", 1, {1, 2}},
      {"1 || 0 && 0", 1},
      {"t > 1 ? 5 : 7", 5, {2}},
      {"t > 1 ? 5 : 7", 7, {0}},
      {"0 ? 1 : 0 ? 2 : 3", 3},
      {"1 + 0 ? 4 : 5", 4},
      {"0 || 0 ? 1 : 2", 2},
      {"t < 0.5 && s > 0 ? 1 : 0", 1, {0.2, 1, 1}},
      {"  t  ", 4, {4}},
      {"2   ", 2},
      {"1.", 1},
      {".5", 0.5},
      {"2e3", 2000},
      {"2e-3", 0.002},
      {"PI*2", 2 * pi},
      {"d", 7, {0, 7}},
      {"s", -1, {0, 1, -1}},
      {"w", 0.25, {0, 1, 1, 0.25}},
      {"u", 0.5, {1, 2}},
      {"u", 1, {3, 0}},  // t / 0 is +inf
      {"u", 0, {0, 0}},  // 0 / 0 is NaN
      {"u", 0, {-1, 2}},
      {"seg(5, 0, 10)", 0.5},
      {"seg(-1, 0, 10)", 0},
      {"seg(11, 0, 10)", 1},
      {"wk(0.035)", 0.5},
      {"wk(0.1)", 1},
      {"wk(0.4)", 0.5},
      {"wk(0.6)", 0},
      {"wk(0 - 0.07)", -1},
      {"bell(0.5, 1)", 1},
      {"bell(-0.1, 1)", 0},
      {"bump(0.25, 1)", std::sin(pi / 4)},
      {"bump(2, 1)", std::sin(pi)},
      {"ease(0.5)", 0.5},
      {"ease(2)", -4},
      {"sin(PI / 2)", 1},
      {"cos(0)", 1},
      {"abs(0 - 3)", 3},
      {"floor(2.7)", 2},
      {"tanh(0)", 0},
      {"sqrt(9)", 3},
      {"min(2, 3)", 2},
      {"max(2, 3)", 3},
      {"pow(2, 10)", 1024},
      // NaN is "true"; && and || short-circuit, so 1/0 is never a factor.
      {"0 && (1/0)", 0},
      {"(0/0) && 1", 1},
      {"1 || (0/0)", 1},
      {"(0/0) ? 4 : 5", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PetBodyExpression expression(c.text);
    EXPECT_DOUBLE_EQ(expression.evaluate(c.in.t, c.in.d, c.in.s, c.in.w), c.expected);
  }
}

TEST(PetBodyExpression, NaNOperandsFollowTheWrittenComparisons) {
  PetBodyExpression minimum("min(t, 1)");
  PetBodyExpression minimumRight("min(1, t)");
  PetBodyExpression maximum("max(t, 1)");
  PetBodyExpression bell("bell(t, 1)");
  PetBodyExpression wk("wk(t)");
  // min(x, a) is a when a < x, else x; max(x, a) is a when x <= a, else x.
  EXPECT_TRUE(std::isnan(minimum.evaluate(kNaN, 1, 1, 0)));
  EXPECT_DOUBLE_EQ(minimumRight.evaluate(kNaN, 1, 1, 0), 1);
  EXPECT_TRUE(std::isnan(maximum.evaluate(kNaN, 1, 1, 0)));
  EXPECT_DOUBLE_EQ(bell.evaluate(kNaN, 1, 1, 0), 0);
  EXPECT_DOUBLE_EQ(wk.evaluate(kNaN, 1, 1, 0), 0);
  PetBodyExpression divide("1 / t");
  EXPECT_TRUE(std::isinf(divide.evaluate(0, 1, 1, 0)));
}

TEST(PetBodyExpression, ReportsTheFirstProblemWithItsExactMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Unknown token "},
      {"   ", "Unknown token "},
      {"2 $ 3", "Invalid expression: 2 $ 3"},
      {".", "Invalid expression: ."},
      {"t = 1", "Invalid expression: t = 1"},
      {"t ! 1", "Invalid expression: t ! 1"},
      {"t & 1", "Invalid expression: t & 1"},
      {"sin(t, 1)", "Wrong arity for sin"},
      {"sin()", "Wrong arity for sin"},
      {"bell(t)", "Wrong arity for bell"},
      {"bell(t, d, 1)", "Wrong arity for bell"},
      {"sin 1", "Expected (, got 1"},
      {"sin t", "Expected (, got t"},
      {"(t", "Expected ), got "},
      {"t ? 1", "Expected :, got "},
      {"min(t,)", "Unknown token )"},
      {"foo", "Unknown token foo"},
      {"pi*2", "Unknown token pi"},
      {"T", "Unknown token T"},
      {"Sin(t)", "Unknown token Sin"},
      {"inf", "Unknown token inf"},
      {"nan", "Unknown token nan"},
      {"1e400", "Unknown token 1e400"},
      {"1e999", "Unknown token 1e999"},
      {"t +", "Unknown token "},
      {"1e", "Trailing expression tokens: 1e"},
      {"2e", "Trailing expression tokens: 2e"},
      {"1 2", "Trailing expression tokens: 1 2"},
      {"t(1)", "Trailing expression tokens: t(1)"},
      {"sin(t))", "Trailing expression tokens: sin(t))"},
      {"\xD9\xA1\xD9\xA2", "Unknown token \xD9\xA1\xD9\xA2"},  // Arabic-Indic digits
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failureOf(text), message);
  }
}

TEST(PetBodyExpression, BuildsTheDocumentedTree) {
  using Kind = PetBodyExpression::Kind;
  // Conditionals group to the right.
  PetBodyExpression conditional("t ? 1 : s ? 2 : 3");
  ASSERT_EQ(conditional.node().kind, Kind::conditional);
  EXPECT_EQ(conditional.node().children[0]->kind, Kind::variable);
  EXPECT_EQ(conditional.node().children[2]->kind, Kind::conditional);

  // Unary minus takes one primary; parentheses leave no node of their own.
  PetBodyExpression negative("-t*(2)");
  ASSERT_EQ(negative.node().kind, Kind::binary);
  EXPECT_EQ(negative.node().name(), "*");
  EXPECT_EQ(negative.node().children[0]->kind, Kind::negative);
  EXPECT_EQ(negative.node().children[1]->kind, Kind::number);

  PetBodyExpression call("seg(t, 0, PI)");
  ASSERT_EQ(call.node().kind, Kind::call);
  EXPECT_EQ(call.node().name(), "seg");
  ASSERT_EQ(call.node().children.size(), 3u);
  EXPECT_EQ(call.node().children[2]->name(), "PI");
}

}  // namespace

}  // namespace kw
