#include "character/behaviour/PetBodyExpression.h"

#include <locale.h>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "support/text/Regex.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

using Node = PetBodyExpression::Node;
using NodePtr = PetBodyExpression::NodePtr;
using Kind = PetBodyExpression::Kind;
using Variable = PetBodyExpression::Variable;
using Operator = PetBodyExpression::Operator;
using Function = PetBodyExpression::Function;

constexpr double kPi = 3.141592653589793;

struct OperatorInfo {
  std::string_view text;
  Operator op;
  int precedence;
};

constexpr std::array<OperatorInfo, 10> kOperators{{
    {"||", Operator::logicalOr, 1},
    {"&&", Operator::logicalAnd, 2},
    {"<", Operator::less, 3},
    {"<=", Operator::lessEqual, 3},
    {">", Operator::greater, 3},
    {">=", Operator::greaterEqual, 3},
    {"+", Operator::plus, 4},
    {"-", Operator::minus, 4},
    {"*", Operator::times, 5},
    {"/", Operator::divide, 5},
}};

struct FunctionInfo {
  std::string_view name;
  Function function;
  std::size_t arity;
};

constexpr std::array<FunctionInfo, 14> kFunctions{{
    {"bell", Function::bell, 2},
    {"bump", Function::bump, 2},
    {"ease", Function::ease, 1},
    {"seg", Function::seg, 3},
    {"wk", Function::wk, 1},
    {"sin", Function::sin, 1},
    {"cos", Function::cos, 1},
    {"abs", Function::abs, 1},
    {"floor", Function::floor, 1},
    {"tanh", Function::tanh, 1},
    {"sqrt", Function::sqrt, 1},
    {"min", Function::min, 2},
    {"max", Function::max, 2},
    {"pow", Function::pow, 2},
}};

struct VariableInfo {
  std::string_view name;
  Variable variable;
};

constexpr std::array<VariableInfo, 6> kVariables{{
    {"t", Variable::t},
    {"d", Variable::d},
    {"s", Variable::s},
    {"u", Variable::u},
    {"w", Variable::w},
    {"PI", Variable::pi},
}};

const OperatorInfo* findOperator(std::string_view token) {
  for (const auto& info : kOperators) {
    if (info.text == token) return &info;
  }
  return nullptr;
}

const FunctionInfo* findFunction(std::string_view token) {
  for (const auto& info : kFunctions) {
    if (info.name == token) return &info;
  }
  return nullptr;
}

const VariableInfo* findVariable(std::string_view token) {
  for (const auto& info : kVariables) {
    if (info.name == token) return &info;
  }
  return nullptr;
}

PetBodyExpression::Failure invalid(std::string message) {
  return PetBodyExpression::Failure::invalid(std::move(message));
}

// The token pattern, compiled once for the process and shared.
const kw::text::Regex& tokenPattern() {
  static const kw::text::Regex pattern(
      R"(\s*(\d+(?:\.\d*)?(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?|[A-Za-z_][A-Za-z_0-9]*|<=|>=|&&|\|\||[-+*/<>()?:,]))");
  return pattern;
}

std::vector<std::string> tokenize(std::string_view text) {
  const std::u16string source = kw::text::toUTF16(text);
  std::vector<std::string> tokens;
  std::size_t position = 0;
  while (position < source.size()) {
    // A match must begin exactly at the position; the leftmost match from
    // there begins there whenever such a match exists.
    const auto match = tokenPattern().firstMatch(source, position);
    if (!match || match->span.begin != position) {
      // Nothing but white space and line breaks may remain.
      const std::string rest = kw::text::toUTF8(std::u16string_view(source).substr(position));
      if (!kw::text::trimWhitespacesAndNewlines(rest).empty()) {
        throw invalid("Invalid expression: " + std::string(text));
      }
      break;
    }
    const auto group = match->group(1);
    tokens.push_back(group
                         ? kw::text::toUTF8(std::u16string_view(source).substr(group->begin, group->end - group->begin))
                         : std::string());
    position = match->span.end;
  }
  return tokens;
}

// Decimal text to a finite double, independent of the process locale (the
// user interface sets one, and a comma decimal point must not change what
// a rules file means). Overflow gives no number; underflow gives zero or a
// subnormal, as the usual decimal conversion does.
std::optional<double> finiteNumber(const std::string& token) {
  static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  if (token.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = cLocale ? strtod_l(token.c_str(), &end, cLocale) : std::strtod(token.c_str(), &end);
  if (end != token.c_str() + token.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

class Parser {
 public:
  explicit Parser(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

  NodePtr parse(int minimum) {
    const std::string token = take();
    NodePtr node = primary(token);

    while (const OperatorInfo* info = findOperator(current())) {
      if (info->precedence < minimum) break;
      ++index_;
      NodePtr right = parse(info->precedence + 1);
      auto binary = std::make_shared<Node>();
      binary->kind = Kind::binary;
      binary->op = info->op;
      binary->children = {std::move(node), std::move(right)};
      node = std::move(binary);
    }

    if (minimum == 0 && current() == "?") {
      ++index_;
      NodePtr then = parse(0);
      expect(":");
      NodePtr otherwise = parse(0);
      auto conditional = std::make_shared<Node>();
      conditional->kind = Kind::conditional;
      conditional->children = {std::move(node), std::move(then), std::move(otherwise)};
      node = std::move(conditional);
    }
    return node;
  }

  void expect(std::string_view expected) {
    if (current() == expected) {
      ++index_;
      return;
    }
    throw invalid("Expected " + std::string(expected) + ", got " + current());
  }

  bool atEnd() const { return index_ == tokens_.size(); }

 private:
  const std::string& current() const {
    static const std::string empty;
    return index_ < tokens_.size() ? tokens_[index_] : empty;
  }

  std::string take() {
    std::string token = current();
    ++index_;
    return token;
  }

  NodePtr primary(const std::string& token) {
    auto node = std::make_shared<Node>();
    if (token == "-") {
      node->kind = Kind::negative;
      node->children = {parse(6)};
      return node;
    }
    if (token == "(") {
      NodePtr inner = parse(0);
      expect(")");
      return inner;
    }
    if (auto value = finiteNumber(token)) {
      node->kind = Kind::number;
      node->number = *value;
      return node;
    }
    if (const VariableInfo* variable = findVariable(token)) {
      node->kind = Kind::variable;
      node->variable = variable->variable;
      return node;
    }
    if (const FunctionInfo* function = findFunction(token)) {
      expect("(");
      std::vector<NodePtr> arguments;
      if (current() != ")") {
        arguments.push_back(parse(0));
        while (current() == ",") {
          ++index_;
          arguments.push_back(parse(0));
        }
      }
      expect(")");
      if (arguments.size() != function->arity) throw invalid("Wrong arity for " + token);
      node->kind = Kind::call;
      node->function = function->function;
      node->children = std::move(arguments);
      return node;
    }
    throw invalid("Unknown token " + token);
  }

  std::vector<std::string> tokens_;
  std::size_t index_ = 0;
};

// clamp01 as the language defines it: NaN gives 0.
double clamp01(double v) {
  const double low = v >= 0 ? v : 0;
  return low >= 1 ? 1 : low;
}

bool nonZero(double v) { return !(v == 0); }

double callFunction(Function function, const double* a) noexcept {
  switch (function) {
    case Function::bell:
    case Function::bump: {
      const double r = a[0] / a[1];
      // min(r, 1) that ignores a NaN r.
      const double limited = (r < 1) ? r : 1;
      const double v = std::sin(kPi * limited);
      const double shaped = r >= 0 ? v : 0;
      return function == Function::bell ? shaped * shaped : shaped;
    }
    case Function::ease:
      return a[0] * a[0] * (3 - (a[0] + a[0]));
    case Function::seg:
      return clamp01((a[0] - a[1]) / (a[2] - a[1]));
    case Function::wk: {
      const double x = a[0];
      if (x < 0.07) return x / 0.07;
      if (x < 0.25) return 1;
      if (x < 0.55) return 1 + (x - 0.25) / (-0.3);
      return 0;
    }
    case Function::sin:
      return std::sin(a[0]);
    case Function::cos:
      return std::cos(a[0]);
    case Function::abs:
      return std::fabs(a[0]);
    case Function::floor:
      return std::floor(a[0]);
    case Function::tanh:
      return std::tanh(a[0]);
    case Function::sqrt:
      return std::sqrt(a[0]);
    case Function::min:
      return a[1] < a[0] ? a[1] : a[0];
    case Function::max:
      return a[0] <= a[1] ? a[1] : a[0];
    case Function::pow:
      return std::pow(a[0], a[1]);
  }
  return 0;
}

}  // namespace

double PetBodyExpression::Node::evaluate(double t, double d, double s, double w) const noexcept {
  switch (kind) {
    case Kind::number:
      return number;
    case Kind::variable:
      switch (variable) {
        case Variable::t:
          return t;
        case Variable::d:
          return d;
        case Variable::s:
          return s;
        case Variable::w:
          return w;
        case Variable::u:
          return clamp01(t / d);
        case Variable::pi:
          return kPi;
      }
      return 0;
    case Kind::negative:
      return -children[0]->evaluate(t, d, s, w);
    case Kind::binary: {
      const double left = children[0]->evaluate(t, d, s, w);
      switch (op) {
        case Operator::logicalAnd:
          if (left == 0) return 0;
          return nonZero(children[1]->evaluate(t, d, s, w)) ? 1 : 0;
        case Operator::logicalOr:
          if (nonZero(left)) return 1;
          return nonZero(children[1]->evaluate(t, d, s, w)) ? 1 : 0;
        default:
          break;
      }
      const double right = children[1]->evaluate(t, d, s, w);
      switch (op) {
        case Operator::plus:
          return left + right;
        case Operator::minus:
          return left - right;
        case Operator::times:
          return left * right;
        case Operator::divide:
          return left / right;
        case Operator::less:
          return left < right ? 1 : 0;
        case Operator::lessEqual:
          return left <= right ? 1 : 0;
        case Operator::greater:
          return left > right ? 1 : 0;
        case Operator::greaterEqual:
          return left >= right ? 1 : 0;
        default:
          return 0;
      }
    }
    case Kind::conditional:
      return children[0]->evaluate(t, d, s, w) == 0 ? children[2]->evaluate(t, d, s, w)
                                                    : children[1]->evaluate(t, d, s, w);
    case Kind::call: {
      // Arities are at most 3, so the arguments fit on the stack.
      double arguments[3] = {0, 0, 0};
      const std::size_t count = children.size() < 3 ? children.size() : 3;
      for (std::size_t i = 0; i < count; ++i) arguments[i] = children[i]->evaluate(t, d, s, w);
      return callFunction(function, arguments);
    }
  }
  return 0;
}

std::string_view PetBodyExpression::Node::name() const noexcept {
  switch (kind) {
    case Kind::variable:
      for (const auto& info : kVariables) {
        if (info.variable == variable) return info.name;
      }
      break;
    case Kind::binary:
      for (const auto& info : kOperators) {
        if (info.op == op) return info.text;
      }
      break;
    case Kind::call:
      for (const auto& info : kFunctions) {
        if (info.function == function) return info.name;
      }
      break;
    default:
      break;
  }
  return {};
}

PetBodyExpression::PetBodyExpression() : text_("0") {
  static const NodePtr zero = std::make_shared<const Node>();
  node_ = zero;
}

PetBodyExpression::PetBodyExpression(std::string_view text) : text_(text) {
  Parser parser(tokenize(text));
  NodePtr root = parser.parse(0);
  if (!parser.atEnd()) throw invalid("Trailing expression tokens: " + std::string(text));
  node_ = std::move(root);
}

}  // namespace kw
