#include "backend/clientrules/ChatRecords.h"

#include <cmath>

namespace kw::clientrules::chat {

bool isUnfinished(Status s) { return s == Status::queued || s == Status::running || s == Status::waitingDevice; }

bool isOpen(Phase p) { return p == Phase::sending || p == Phase::unknown || p == Phase::waiting; }

namespace {

// The three number forms that take part in equality: a non-negative
// integer, a negative integer and a double.
struct NumberForm {
  enum Kind { nonNegative, negative, real } kind;
  std::uint64_t unsignedValue = 0;
  std::int64_t signedValue = 0;
  double realValue = 0;
};

NumberForm formOf(const JSONValue::Number& n) {
  if (n.form == JSONNumberForm::integer) {
    if (n.exact < 0) return {NumberForm::negative, 0, n.exact, 0};
    // "-0" reads as a negative zero double, not as an integer.
    if (n.exact == 0 && std::signbit(n.value)) return {NumberForm::real, 0, 0, n.value};
    return {NumberForm::nonNegative, static_cast<std::uint64_t>(n.exact), 0, 0};
  }
  if (n.form == JSONNumberForm::bigInteger && n.unsignedExact != 0)
    return {NumberForm::nonNegative, n.unsignedExact, 0, 0};
  return {NumberForm::real, 0, 0, n.value};
}

bool sameNumber(const JSONValue::Number& a, const JSONValue::Number& b) {
  NumberForm x = formOf(a), y = formOf(b);
  if (x.kind != y.kind) return false;
  switch (x.kind) {
    case NumberForm::nonNegative:
      return x.unsignedValue == y.unsignedValue;
    case NumberForm::negative:
      return x.signedValue == y.signedValue;
    case NumberForm::real:
      return x.realValue == y.realValue;
  }
  return false;
}

bool sameOptional(const std::optional<JSONValue>& a, const std::optional<JSONValue>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || strictlyEqual(*a, *b);
}

}  // namespace

bool strictlyEqual(const JSONValue& a, const JSONValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JSONValue::Kind::null:
      return true;
    case JSONValue::Kind::boolean:
      return *a.boolean() == *b.boolean();
    case JSONValue::Kind::string:
      return *a.string() == *b.string();
    case JSONValue::Kind::number:
      return sameNumber(*a.numberPayload(), *b.numberPayload());
    case JSONValue::Kind::array: {
      const auto& x = *a.array();
      const auto& y = *b.array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!strictlyEqual(x[i], y[i])) return false;
      return true;
    }
    case JSONValue::Kind::object: {
      const auto& x = *a.object();
      const auto& y = *b.object();
      if (x.size() != y.size()) return false;
      // Both maps are sorted by key, so equal key sets line up.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !strictlyEqual(i->second, j->second)) return false;
      return true;
    }
  }
  return false;
}

bool operator==(const Receipt& a, const Receipt& b) {
  return a.operationId == b.operationId && a.generation == b.generation && a.status == b.status &&
         sameOptional(a.result, b.result) && sameOptional(a.error, b.error);
}

bool operator==(const Record& a, const Record& b) {
  if (a.kind != b.kind) return false;
  if (a.kind != Record::Kind::receipt) return true;
  return a.receipt.has_value() == b.receipt.has_value() && (!a.receipt || *a.receipt == *b.receipt);
}

}  // namespace kw::clientrules::chat
