// The session's calendar snapshot upload and its model configuration calls.

#include <cmath>

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/BackendModelConfiguration.h"
#include "backend/session/CaptureTime.h"
#include "backend/session/NativeBackendRoute.h"
#include "backend/session/NativeBackendSession.h"
#include "support/base/UUID.h"
#include "support/text/Text.h"

namespace kw {

namespace {

using Client = std::shared_ptr<BackendClient>;

constexpr std::size_t kMostCalendarEvents = 2000;

bool isLowerHexKey(std::string_view key) {
  if (key.size() != 64) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isValidEvent(const CalendarSnapshotEvent& event) {
  if (!isLowerHexKey(event.sourceKey)) return false;
  const std::size_t scalars = text::scalarCount(event.title);
  if (scalars == 0 || scalars > 120) return false;
  if (!std::isfinite(event.start) || !std::isfinite(event.end)) return false;
  return event.start >= 0 && event.start < event.end;
}

Task<void> snapshotReplaced(Client client, std::vector<CalendarSnapshotEvent> events) {
  if (events.size() > kMostCalendarEvents) throw BackendFailure("invalid_calendar_snapshot");
  for (const CalendarSnapshotEvent& event : events) {
    if (!isValidEvent(event)) throw BackendFailure("invalid_calendar_snapshot");
  }
  const std::string operationId = makeLowerCaseUUID();
  JSONValue::Array encoded;
  encoded.reserve(events.size());
  for (const CalendarSnapshotEvent& event : events) encoded.push_back(event.json());
  JSONValue body = JSONValue::object({{"generation", client->binding().generation},
                                      {"operationId", operationId},
                                      {"events", JSONValue(std::move(encoded))}});
  auto post = client->application(std::string(NativeBackendRoute(NativeBackendRoute::userScheduleEventkit).path()), {},
                                  std::move(body));
  JSONValue answer = co_await post;
  const JSONValue* id = answer.find("operationId");
  const JSONValue* count = answer.find("count");
  if (!id || !id->isString() || *id->string() != operationId || !count || !count->number() ||
      *count->number() != static_cast<double>(events.size())) {
    throw BackendFailure("invalid_calendar_receipt", std::nullopt, true);
  }
}

std::string modelPath() { return std::string(NativeBackendRoute(NativeBackendRoute::modelConfiguration).path()); }

Task<JSONValue> configurationRead(Client client, std::optional<std::string> operationId) {
  BackendClient::QueryItems query;
  if (operationId) {
    if (!NativeDomainWire::isIdentifier(*operationId)) throw BackendFailure("invalid_operation_id");
    query.emplace_back("operationId", *operationId);
  }
  auto read = client->application(modelPath(), std::move(query), std::nullopt);
  JSONValue answer = co_await read;
  BackendModelConfiguration::validateView(answer);
  co_return answer;
}

Task<JSONValue> configurationChanged(Client client, JSONValue patch, std::int64_t revision, std::string operationId) {
  BackendModelConfiguration::validateFields(patch);
  if (!capture::isSafeInteger(revision) || !NativeDomainWire::isIdentifier(operationId)) {
    throw BackendFailure("invalid_model_configuration");
  }
  JSONValue::Object& body = *patch.mutableObject();
  body.insert_or_assign("generation", client->binding().generation);
  body.insert_or_assign("operationId", operationId);
  body.insert_or_assign("expectedRevision", revision);
  auto post = client->application(modelPath(), {}, std::move(patch));
  JSONValue answer = co_await post;
  // The change may have been applied even when its answer is unreadable: the
  // failure keeps its code but says so, and the caller keeps its change.
  try {
    BackendModelConfiguration::validateView(answer);
  } catch (const BackendFailure& failure) {
    throw BackendFailure(failure.code(), std::nullopt, true);
  }
  co_return answer;
}

}  // namespace

Task<void> NativeBackendSession::replaceCalendarSnapshot(std::vector<CalendarSnapshotEvent> events) const {
  return snapshotReplaced(client_, std::move(events));
}

Task<JSONValue> NativeBackendSession::modelConfiguration(std::optional<std::string> operationId) const {
  return configurationRead(client_, std::move(operationId));
}

Task<JSONValue> NativeBackendSession::configureModel(JSONValue patch, std::int64_t revision,
                                                     std::string operationId) const {
  return configurationChanged(client_, std::move(patch), revision, std::move(operationId));
}

}  // namespace kw
