#pragma once

#include <string_view>

#include "support/json/JSONValue.h"

// The day and week review document: accepted whole or refused whole, never
// rewritten. A member list that does not match (a missing or extra member,
// or something else where an object is due) is "invalid_domain_response";
// every other failed test is "invalid_review_response". Tests run in a
// fixed order and the first failure decides.
namespace kw::NativeReviewWire {

// Throws the BackendFailure of the first failed test; the failure carries
// only its code.
void validate(const JSONValue& value);

// A review day: "yyyy-MM-dd" that the strict Gregorian reader reads and
// writes back unchanged; the same test as the domain rules' day rule.
bool day(std::string_view text);

}  // namespace kw::NativeReviewWire
