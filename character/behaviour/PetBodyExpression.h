#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/base/CodedError.h"

namespace kw {

// The small arithmetic language of the character's rules documents: channel
// curves, envelopes and face-blend weights are written as formulas over the
// time into a movement (t), its duration (d), its side (s) and its weight (w).
// A text compiles once into an immutable tree; evaluating the tree never
// allocates and never fails, so it is safe to run many times per frame.
class PetBodyExpression {
 public:
  // The error of compilation and of every rule check that reports a fixed
  // message. Only the first problem is ever reported.
  class Failure : public std::exception, public CodedError {
   public:
    static Failure invalid(std::string message) { return Failure(std::move(message)); }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    std::string_view failureKind() const noexcept override { return "petbodyexpressionfailure"; }

   private:
    explicit Failure(std::string message) : message_(std::move(message)) {}
    std::string message_;
  };

  enum class Kind : std::uint8_t { number, variable, negative, binary, conditional, call };
  enum class Variable : std::uint8_t { t, d, s, u, w, pi };
  enum class Operator : std::uint8_t {
    logicalOr,
    logicalAnd,
    less,
    lessEqual,
    greater,
    greaterEqual,
    plus,
    minus,
    times,
    divide
  };
  enum class Function : std::uint8_t { bell, bump, ease, seg, wk, sin, cos, abs, floor, tanh, sqrt, min, max, pow };

  struct Node;
  using NodePtr = std::shared_ptr<const Node>;

  // One node of a compiled tree. Which members are meaningful depends on the
  // kind: `number` for numbers, `variable` for variables, `op` for binary
  // operators, `function` for calls; `children` holds the operand of a
  // negative, the two sides of a binary, condition/then/else of a
  // conditional and the arguments of a call, in written order.
  struct Node {
    Kind kind = Kind::number;
    double number = 0;
    Variable variable = Variable::t;
    Operator op = Operator::plus;
    Function function = Function::sin;
    std::vector<NodePtr> children;

    double evaluate(double t, double d, double s, double w) const noexcept;
    // The written name of a variable, operator or function ("" for others).
    std::string_view name() const noexcept;
  };

  // The formula "0": what a text that was never compiled reads.
  PetBodyExpression();
  // Compiles `text`; throws Failure with one of the language's messages.
  explicit PetBodyExpression(std::string_view text);

  const Node& node() const noexcept { return *node_; }
  const std::string& text() const noexcept { return text_; }
  double evaluate(double t, double d, double s, double w) const noexcept { return node_->evaluate(t, d, s, w); }

  // Two compiled formulas are equal when they were written alike.
  bool operator==(const PetBodyExpression& other) const noexcept { return text_ == other.text_; }

 private:
  NodePtr node_;
  std::string text_;
};

}  // namespace kw
