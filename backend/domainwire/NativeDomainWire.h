#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "support/json/JSONValue.h"

// The domain rule language: every answer of a domain route is checked field
// by field against a rule before the session hands it on. A check only says
// yes or no; an accepted answer goes on exactly as it was received.
namespace kw::NativeDomainWire {

// An immutable rule tree. Copies share their node, and a named document rule
// stands by reference inside every rule that uses it. Evaluation is pure and
// may run on any thread at once.
class Rule {
 public:
  // Member name to rule; a field map is the required or optional half of an
  // object rule.
  using Fields = std::map<std::string, Rule, std::less<>>;

  // Equal (JSON equality: numbers by value, strings canonically) to one of
  // the listed values.
  static Rule choices(std::vector<JSONValue> values);
  // Null, or what `inner` accepts.
  static Rule nullable(Rule inner);
  // An array of at most 10000 elements, each accepted by `element`.
  static Rule array(Rule element);
  // An object of at most 10000 members of any names, each value accepted by
  // `member`.
  static Rule record(Rule member);
  // An object holding every required name and no name outside the two maps,
  // each member accepted by its rule; a name in both maps is required.
  static Rule object(const Fields& required, const Fields& optional = {});
  // Exactly {"kind": "continued"}, or exactly {"kind": "paused", "days": n}
  // with a whole n of at least 2.
  static Rule matterDayTime();
  // A string of 1 to 160 UTF-16 units without a code point in U+0000 to
  // U+001F or U+007F to U+009F.
  static Rule recordIdentifier();
  static Rule text();      // any string, the empty one included
  static Rule nonEmpty();  // a string of at least one character (no trimming)
  static Rule number();    // a finite number
  static Rule nonNegative();
  // 1 to 128 ASCII letters, digits, "-" and "_".
  static Rule identifier();
  static Rule integer();  // a whole number from 0 to 2^53 - 1
  static Rule positiveInteger();
  static Rule unitInterval();  // a finite number from 0 to 1
  static Rule day();           // a calendar day, see isDay
  static Rule scalar();        // null, a string, a bool or a finite number
  static Rule boolean();

  bool accepts(const JSONValue& value) const noexcept;

 private:
  struct Node;
  template <class Kind>
  static Rule plain();
  explicit Rule(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

using Fields = Rule::Fields;

// A choices rule of JSON strings, in the given order.
Rule choices(std::initializer_list<std::string_view> values);

// The member-set test of an answer whose values the caller checks itself:
// throws "invalid_domain_response" unless `value` is an object holding every
// required name and no name outside required and optional.
void exact(const JSONValue& value, std::initializer_list<std::string_view> required,
           std::initializer_list<std::string_view> optional = {});

// The day rule on text: a calendar day written "yyyy-MM-dd" (see
// kw::isCalendarDay). Shared by the documents, the queries and the date
// fields of journaled activity jobs.
bool isDay(std::string_view text);
// A logical day given by a caller; throws "invalid_activity_query" unless it
// passes the day rule.
void activityDay(std::string_view value);

// The value tests the rules are made of, for validators that test by hand.
// 1 to `limit` UTF-16 units, each an ASCII letter, digit, "-" or "_".
bool isIdentifier(std::string_view text, std::size_t limit = 128) noexcept;
// The identifier characters with the paging limit: 1 to 2048 units.
bool isCursor(std::string_view text) noexcept;
// The record identifier test of Rule::recordIdentifier on text.
bool isRecordIdentifier(std::string_view text) noexcept;
// A whole number from 0 to 2^53 - 1.
bool isCount(const JSONValue& value) noexcept;
// A finite number from `low` to `high`, both included.
bool isNumberWithin(const JSONValue& value, double low, double high) noexcept;
// An error code of a job or request: 1 to 128 of "a" to "z", "0" to "9" and
// "_", beginning with a letter. Being ASCII only, it holds no line end.
bool isErrorCode(const JSONValue& value) noexcept;

// The failure of a rule: only the code, outcome known.
BackendFailure failure(std::string code);

}  // namespace kw::NativeDomainWire
