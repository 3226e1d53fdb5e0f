#include "tests/fakebackend/FakeDevicePlane.h"

#include <algorithm>

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

// An object holding exactly `required` and any of `optional`.
bool hasMembers(const JSONValue& value, std::initializer_list<std::string_view> required,
                std::initializer_list<std::string_view> optional = {}) {
  if (!value.isObject()) return false;
  for (std::string_view name : required) {
    if (!value.find(name)) return false;
  }
  for (const auto& [name, member] : value.dictionary()) {
    const auto named = [&](std::string_view listed) { return listed == name; };
    if (std::none_of(required.begin(), required.end(), named) &&
        std::none_of(optional.begin(), optional.end(), named)) {
      return false;
    }
  }
  return true;
}

FakeAnswer refused() { return FakeAnswer::error(400, "invalid_request"); }

}  // namespace

std::optional<FakeAnswer> FakeDevicePlane::answer(const FakeRequest& request, const FakeAccount& account) {
  const std::string& route = request.route;
  if (route == "v1/touch/summon" || route == "v1/touch/moved") return touch(request, account);
  if (route == "v1/device/reads" && request.method == "GET") {
    return FakeAnswer::domain(JSONValue::object({{"items", JSONValue(reads)}}));
  }
  if (route == "v1/presence" && request.method == "GET") return FakeAnswer::domain(presence);
  const bool result = route == "v1/device/reads/result";
  if (request.method != "POST" || (!result && route != "v1/presence")) return std::nullopt;
  std::optional<JSONValue> body = tryParseJSON(request.body);
  if (!body || !body->isObject() || body->text("generation", "") != account.generation) return refused();
  return result ? readResult(*body) : updatePresence(*body);
}

std::optional<FakeAnswer> FakeDevicePlane::touch(const FakeRequest& request, const FakeAccount& account) {
  if (request.method != "POST") return std::nullopt;
  std::optional<JSONValue> body = tryParseJSON(request.body);
  const bool moved = request.route == "v1/touch/moved";
  if (!body || body->text("generation", "") != account.generation ||
      !(moved ? hasMembers(*body, {"generation", "operationId", "destination"})
              : hasMembers(*body, {"generation", "operationId"})) ||
      !body->find("operationId")->isString()) {
    return refused();
  }
  touches.push_back(*body);
  FakeAnswer answer =
      FakeAnswer::domain(JSONValue::object({{"operationId", *body->find("operationId")}, {"status", touchStatus}}));
  answer.held = holdTouch;
  return answer;
}

std::optional<FakeAnswer> FakeDevicePlane::readResult(const JSONValue& body) {
  if (!hasMembers(body, {"generation", "operationId", "taskId", "index", "outcome"})) return refused();
  const std::string taskId = body.text("taskId", "");
  auto queued = std::find_if(reads.begin(), reads.end(),
                             [&](const JSONValue& task) { return task.text("taskId", "") == taskId; });
  if (queued == reads.end()) {
    // The same outcome again (a device that stopped before it saw the
    // answer) is taken as already saved, as the backend does for an
    // operation id it has seen.
    auto saved = outcomes.find(taskId);
    if (saved != outcomes.end() && saved->second == *body.find("outcome")) {
      return FakeAnswer::domain(JSONValue::object({{"taskId", taskId}, {"saved", true}}));
    }
    return FakeAnswer::error(404, "device_read_not_found");
  }
  outcomes[taskId] = *body.find("outcome");
  reads.erase(queued);
  return FakeAnswer::domain(JSONValue::object({{"taskId", taskId}, {"saved", true}}));
}

std::optional<FakeAnswer> FakeDevicePlane::updatePresence(const JSONValue& body) {
  if (!hasMembers(body,
                  {"generation", "operationId", "expectedRevision", "surfaceRole", "visible", "available",
                   "systemIdleSec", "deviceCapabilities"},
                  {"deviceBlocked", "explicitAt"})) {
    return refused();
  }
  if (!(*body.find("expectedRevision") == *presence.find("revision"))) {
    return FakeAnswer::error(409, "revision_conflict");
  }
  presenceUpdates.push_back(body);
  JSONValue::Object& view = *presence.mutableObject();
  view["revision"] = JSONValue(static_cast<std::int64_t>(presence.number("revision", 0)) + 1);
  for (const char* member : {"surfaceRole", "visible", "available"}) view[member] = *body.find(member);
  return FakeAnswer::domain(presence);
}

}  // namespace kw::fake
