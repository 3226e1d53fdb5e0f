#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "support/json/JSONValue.h"

namespace kw {

// One long activity job of the backend, as the activity session posts it and
// the activity journal keeps it.
struct PaidActivityRequest {
  // The recap of a day or a week.
  struct Recap {
    std::optional<std::string> range;
    std::optional<std::string> logicalDay;
    friend bool operator==(const Recap&, const Recap&) = default;
  };
  // Analysing one capture batch again.
  struct RetryBatch {
    std::string id;
    friend bool operator==(const RetryBatch&, const RetryBatch&) = default;
  };
  // Reprocessing the capture batches of one day.
  struct ReprocessDay {
    std::optional<std::string> range;
    std::optional<std::string> logicalDay;
    bool includeAnalyzed = false;
    std::int64_t limit = 0;
    std::optional<std::string> sourceDeviceId;
    friend bool operator==(const ReprocessDay&, const ReprocessDay&) = default;
  };

  std::variant<Recap, RetryBatch, ReprocessDay> job;

  // The job's wire fields after its rules: BackendFailure
  // "invalid_activity_request", or "invalid_activity_query" for a logical day
  // that fails the domain routes' day rule (NativeDomainWire::activityDay).
  JSONValue fields() const;

  // {"recap": {...}}, {"retryBatch": {...}} or {"reprocessDay": {...}},
  // absent values left out.
  JSONValue json() const;
  // Exactly one of the three case keys; no rule is applied. JSONRecordError
  // for a malformed value.
  static PaidActivityRequest fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const PaidActivityRequest&, const PaidActivityRequest&) = default;
};

}  // namespace kw
