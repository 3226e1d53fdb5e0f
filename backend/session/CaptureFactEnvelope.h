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
  // Members are moved in, not copied from an initializer list: a batch holds
  // up to 512 KiB of text and is built again at every measurement.
  JSONValue::Object members;
  members.emplace("sourceId", sourceId);
  members.emplace("source", source);
  members.emplace("kind", kind);
  members.emplace("occurredAt", occurredAt);
  members.emplace("confidence", std::move(confidence));
  members.emplace("summary", std::move(summary));
  members.emplace("payload", std::move(payload));
  return JSONValue(std::move(members));
}

}  // namespace kw::capture
