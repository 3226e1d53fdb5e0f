#include "backend/domainwire/NativeDomainWire.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "backend/chat/ChatWire.h"
#include "support/calendar/Calendar.h"
#include "support/text/Text.h"

namespace kw::NativeDomainWire {

namespace {

constexpr std::size_t kMaxElements = 10000;
constexpr double kMaxCount = 9007199254740991.0;  // 2^53 - 1

struct Choices {
  std::vector<JSONValue> values;
};
struct Nullable {
  Rule inner;
};
struct ArrayOf {
  Rule element;
};
struct RecordOf {
  Rule member;
};
// The two maps of an object rule merged into one list sorted by name, the
// order of a JSON object's members, so that a check walks both in step.
struct ObjectMember {
  std::string name;
  Rule rule;
  bool required;
};
struct ObjectOf {
  std::vector<ObjectMember> members;
};
struct MatterDayTime {};
struct RecordIdentifier {};
struct Text {};
struct NonEmpty {};
struct Number {};
struct NonNegative {};
struct Identifier {};
struct Integer {};
struct PositiveInteger {};
struct UnitInterval {};
struct Day {};
struct Scalar {};
struct Boolean {};

using Case =
    std::variant<Choices, Nullable, ArrayOf, RecordOf, ObjectOf, MatterDayTime, RecordIdentifier, Text, NonEmpty,
                 Number, NonNegative, Identifier, Integer, PositiveInteger, UnitInterval, Day, Scalar, Boolean>;

bool isFinite(const JSONValue& value, double& out) noexcept {
  std::optional<double> n = value.number();
  if (!n || !std::isfinite(*n)) return false;
  out = *n;
  return true;
}

bool isWholeWithin(const JSONValue& value, double low) noexcept {
  double n = 0;
  return isFinite(value, n) && n >= low && n <= kMaxCount && std::round(n) == n;
}

bool acceptsMatterDayTime(const JSONValue& value) noexcept {
  const JSONValue::Object* members = value.object();
  if (!members) return false;
  const JSONValue* kind = value.find("kind");
  if (!kind || !kind->string()) return false;
  if (*kind->string() == "continued") return members->size() == 1;
  if (*kind->string() != "paused" || members->size() != 2) return false;
  const JSONValue* days = value.find("days");
  return days && isWholeWithin(*days, 2);
}

}  // namespace

struct Rule::Node {
  Case value;
};

// The plain cases have no parameters: one shared node each.
template <class Kind>
Rule Rule::plain() {
  static const std::shared_ptr<const Node> node = std::make_shared<const Node>(Node{Kind{}});
  return Rule(node);
}

Rule Rule::choices(std::vector<JSONValue> values) {
  return Rule(std::make_shared<const Node>(Node{Choices{std::move(values)}}));
}

Rule Rule::nullable(Rule inner) { return Rule(std::make_shared<const Node>(Node{Nullable{std::move(inner)}})); }

Rule Rule::array(Rule element) { return Rule(std::make_shared<const Node>(Node{ArrayOf{std::move(element)}})); }

Rule Rule::record(Rule member) { return Rule(std::make_shared<const Node>(Node{RecordOf{std::move(member)}})); }

Rule Rule::object(const Fields& required, const Fields& optional) {
  ObjectOf object;
  object.members.reserve(required.size() + optional.size());
  for (const auto& [name, rule] : required) object.members.push_back({name, rule, true});
  for (const auto& [name, rule] : optional) {
    if (!required.contains(name)) object.members.push_back({name, rule, false});
  }
  std::sort(object.members.begin(), object.members.end(),
            [](const ObjectMember& a, const ObjectMember& b) { return a.name < b.name; });
  return Rule(std::make_shared<const Node>(Node{std::move(object)}));
}

Rule Rule::matterDayTime() { return plain<MatterDayTime>(); }
Rule Rule::recordIdentifier() { return plain<RecordIdentifier>(); }
Rule Rule::text() { return plain<Text>(); }
Rule Rule::nonEmpty() { return plain<NonEmpty>(); }
Rule Rule::number() { return plain<Number>(); }
Rule Rule::nonNegative() { return plain<NonNegative>(); }
Rule Rule::identifier() { return plain<Identifier>(); }
Rule Rule::integer() { return plain<Integer>(); }
Rule Rule::positiveInteger() { return plain<PositiveInteger>(); }
Rule Rule::unitInterval() { return plain<UnitInterval>(); }
Rule Rule::day() { return plain<Day>(); }
Rule Rule::scalar() { return plain<Scalar>(); }
Rule Rule::boolean() { return plain<Boolean>(); }

bool Rule::accepts(const JSONValue& value) const noexcept {
  struct Visitor {
    const JSONValue& value;

    bool operator()(const Choices& c) const noexcept {
      for (const JSONValue& choice : c.values) {
        if (choice == value) return true;
      }
      return false;
    }
    bool operator()(const Nullable& n) const noexcept { return value.isNull() || n.inner.accepts(value); }
    bool operator()(const ArrayOf& a) const noexcept {
      const JSONValue::Array* elements = value.array();
      if (!elements || elements->size() > kMaxElements) return false;
      for (const JSONValue& element : *elements) {
        if (!a.element.accepts(element)) return false;
      }
      return true;
    }
    bool operator()(const RecordOf& r) const noexcept {
      const JSONValue::Object* members = value.object();
      if (!members || members->size() > kMaxElements) return false;
      for (const auto& [name, member] : *members) {
        if (!r.member.accepts(member)) return false;
      }
      return true;
    }
    bool operator()(const ObjectOf& o) const noexcept {
      const JSONValue::Object* members = value.object();
      if (!members) return false;
      // Both lists are sorted by name: a present name that the walk passes
      // over is listed in neither map, a listed name it does not meet is
      // absent.
      auto present = members->begin();
      for (const ObjectMember& listed : o.members) {
        if (present != members->end() && present->first < listed.name) return false;
        if (present != members->end() && present->first == listed.name) {
          if (!listed.rule.accepts(present->second)) return false;
          ++present;
        } else if (listed.required) {
          return false;
        }
      }
      return present == members->end();
    }
    bool operator()(const MatterDayTime&) const noexcept { return acceptsMatterDayTime(value); }
    bool operator()(const RecordIdentifier&) const noexcept {
      return value.string() && isRecordIdentifier(*value.string());
    }
    bool operator()(const Text&) const noexcept { return value.isString(); }
    bool operator()(const NonEmpty&) const noexcept { return value.string() && !value.string()->empty(); }
    bool operator()(const Number&) const noexcept {
      double n = 0;
      return isFinite(value, n);
    }
    bool operator()(const NonNegative&) const noexcept {
      double n = 0;
      return isFinite(value, n) && n >= 0;
    }
    bool operator()(const Identifier&) const noexcept { return value.string() && isIdentifier(*value.string()); }
    bool operator()(const Integer&) const noexcept { return isWholeWithin(value, 0); }
    bool operator()(const PositiveInteger&) const noexcept { return isWholeWithin(value, 1); }
    bool operator()(const UnitInterval&) const noexcept { return isNumberWithin(value, 0, 1); }
    bool operator()(const Day&) const noexcept { return value.string() && isDay(*value.string()); }
    bool operator()(const Scalar&) const noexcept {
      double n = 0;
      return value.isNull() || value.isString() || value.isBool() || isFinite(value, n);
    }
    bool operator()(const Boolean&) const noexcept { return value.isBool(); }
  };
  return std::visit(Visitor{value}, node_->value);
}

Rule choices(std::initializer_list<std::string_view> values) {
  std::vector<JSONValue> list;
  list.reserve(values.size());
  for (std::string_view v : values) list.emplace_back(v);
  return Rule::choices(std::move(list));
}

void exact(const JSONValue& value, std::initializer_list<std::string_view> required,
           std::initializer_list<std::string_view> optional) {
  const JSONValue::Object* members = value.object();
  if (!members || !ChatWire::hasKeys(*members, required, optional)) throw failure("invalid_domain_response");
}

bool isDay(std::string_view text) { return isCalendarDay(text); }

void activityDay(std::string_view value) {
  if (!isDay(value)) throw failure("invalid_activity_query");
}

bool isIdentifier(std::string_view text, std::size_t limit) noexcept { return ChatWire::identity(text, limit); }

bool isCursor(std::string_view text) noexcept { return ChatWire::identity(text, 2048); }

bool isRecordIdentifier(std::string_view text) noexcept {
  if (text.empty()) return false;
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text::nextScalar(text, i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    units += c > 0xFFFF ? 2 : 1;
    if (units > 160) return false;
  }
  return true;
}

bool isCount(const JSONValue& value) noexcept { return isWholeWithin(value, 0); }

bool isNumberWithin(const JSONValue& value, double low, double high) noexcept {
  double n = 0;
  return isFinite(value, n) && n >= low && n <= high;
}

bool isErrorCode(const JSONValue& value) noexcept {
  const std::string* code = value.string();
  if (!code || code->empty() || code->size() > 128 || !((*code)[0] >= 'a' && (*code)[0] <= 'z')) return false;
  for (char c : *code) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

BackendFailure failure(std::string code) { return BackendFailure(std::move(code)); }

}  // namespace kw::NativeDomainWire
