#pragma once

#include <string>

#include "support/documents/OptionalCapabilityRegistry.h"
#include "support/json/JSONValue.h"

namespace kw {

// The short status beside each row of the optional-capabilities page.
struct NativeCapabilityState {
  // The catalog key of the label ("已开", "未开", "直接跟我说", "需要先接上"),
  // decided by the capability's state source over the published settings
  // and the calendar import switch.
  static std::string status(const OptionalCapability& capability, bool calendarEnabled, const JSONValue& settings);
};

}  // namespace kw
