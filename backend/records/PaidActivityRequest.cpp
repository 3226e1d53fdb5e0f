#include "backend/records/PaidActivityRequest.h"

#include <initializer_list>
#include <string_view>

#include "backend/chat/ChatWire.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

BackendFailure invalidRequest() { return BackendFailure("invalid_activity_request"); }

// The date fields of a job: a range from `allowed`, or a logical day, or by
// default today; never both.
void dateFields(JSONValue::Object& fields, const std::optional<std::string>& range,
                const std::optional<std::string>& day, std::initializer_list<std::string_view> allowed) {
  if (range) {
    if (!text::isOneOf(*range, allowed) || day) throw invalidRequest();
    fields.emplace("range", *range);
  } else if (day) {
    // The day rule of the domain routes, so a journaled job and a query
    // agree on what a day is.
    NativeDomainWire::activityDay(*day);
    fields.emplace("logicalDay", *day);
  } else {
    fields.emplace("range", "today");
  }
}

void putOptional(JSONValue::Object& object, const char* key, const std::optional<std::string>& value) {
  if (value) object.emplace(key, *value);
}

constexpr const char* kCases[] = {"recap", "retryBatch", "reprocessDay"};

}  // namespace

JSONValue PaidActivityRequest::fields() const {
  JSONValue::Object fields;
  if (const auto* recap = std::get_if<Recap>(&job)) {
    dateFields(fields, recap->range, recap->logicalDay, {"today", "yesterday", "week", "previousWeek"});
  } else if (const auto* retry = std::get_if<RetryBatch>(&job)) {
    if (!ChatWire::identity(retry->id, 128)) throw invalidRequest();
    fields.emplace("action", "retry-batch");
    fields.emplace("batchId", retry->id);
  } else {
    const auto& reprocess = std::get<ReprocessDay>(job);
    if (reprocess.limit < 1 || reprocess.limit > 100) throw invalidRequest();
    if (reprocess.sourceDeviceId && !ChatWire::identity(*reprocess.sourceDeviceId, 128)) throw invalidRequest();
    dateFields(fields, reprocess.range, reprocess.logicalDay, {"today", "yesterday"});
    fields.emplace("action", "reprocess-day");
    fields.emplace("includeAnalyzed", reprocess.includeAnalyzed);
    fields.emplace("limit", reprocess.limit);
    putOptional(fields, "sourceDeviceId", reprocess.sourceDeviceId);
  }
  return JSONValue(std::move(fields));
}

JSONValue PaidActivityRequest::json() const {
  JSONValue::Object inner;
  const char* name = kCases[job.index()];
  if (const auto* recap = std::get_if<Recap>(&job)) {
    putOptional(inner, "range", recap->range);
    putOptional(inner, "logicalDay", recap->logicalDay);
  } else if (const auto* retry = std::get_if<RetryBatch>(&job)) {
    inner.emplace("id", retry->id);
  } else {
    const auto& reprocess = std::get<ReprocessDay>(job);
    putOptional(inner, "range", reprocess.range);
    putOptional(inner, "logicalDay", reprocess.logicalDay);
    inner.emplace("includeAnalyzed", reprocess.includeAnalyzed);
    inner.emplace("limit", reprocess.limit);
    putOptional(inner, "sourceDeviceId", reprocess.sourceDeviceId);
  }
  return JSONValue(JSONValue::Object{{name, JSONValue(std::move(inner))}});
}

PaidActivityRequest PaidActivityRequest::fromJSON(const JSONValue& value, const std::string& path) {
  const JSONValue::Object& object = expectJSONObject(value, path);
  const char* found = nullptr;
  for (const char* name : kCases) {
    if (!object.contains(name)) continue;
    if (found) {
      throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, path,
                            "an activity request names exactly one of recap, retryBatch and reprocessDay");
    }
    found = name;
  }
  if (!found) {
    throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, path,
                          "an activity request names one of recap, retryBatch and reprocessDay");
  }
  JSONRecordReader reader = JSONRecordReader(value, path).object(found);
  std::string_view name = found;
  if (name == "recap") return {Recap{reader.optionalString("range"), reader.optionalString("logicalDay")}};
  if (name == "retryBatch") return {RetryBatch{reader.string("id")}};
  return {ReprocessDay{reader.optionalString("range"), reader.optionalString("logicalDay"),
                       reader.boolean("includeAnalyzed"), reader.integer("limit"),
                       reader.optionalString("sourceDeviceId")}};
}

}  // namespace kw
