#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw::capture {

// The object every capture fact travels in: the same seven members for each
// kind, the kind's own values in "payload".
inline JSONValue factEnvelope(const std::string& sourceId, std::string_view source, std::string_view kind,
                              std::int64_t occurredAt, JSONValue confidence, std::string summary, JSONValue payload) {
  return JSONValue::object({
      {"sourceId", sourceId},
      {"source", source},
      {"kind", kind},
      {"occurredAt", occurredAt},
      {"confidence", std::move(confidence)},
      {"summary", std::move(summary)},
      {"payload", std::move(payload)},
  });
}

}  // namespace kw::capture
