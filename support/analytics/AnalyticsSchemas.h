#pragma once

#include <string_view>

#include "support/json/JSONValue.h"

// The events product analytics may send, each with the exact set of its
// properties and one rule per property: booleans, finite non-negative
// numbers, or strings from short closed lists, so that no free text or user
// content can leave through an event's own properties.
namespace kw::analytics {

// True when `event` is in the table and `properties` has exactly its
// properties, each passing its rule.
bool matchesSchema(std::string_view event, const JSONValue::Object& properties);

// One of the onboarding steps the first-run frame reports.
bool isOnboardingStep(std::string_view step);

}  // namespace kw::analytics
