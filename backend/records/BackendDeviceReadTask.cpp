#include "backend/records/BackendDeviceReadTask.h"

#include "backend/chat/ChatWire.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "support/http/HttpURL.h"
#include "support/text/Text.h"

namespace kw {

namespace {

const std::string* textOf(const JSONValue& value, std::string_view key) { return value.find(key)->string(); }

void rule(bool accepted) {
  if (!accepted) throw BackendFailure("invalid_device_read");
}

bool identifier(const std::string* text) { return text && ChatWire::identity(*text, 128); }

}  // namespace

BackendDeviceReadTask BackendDeviceReadTask::fromJSON(const JSONValue& value) {
  const JSONValue::Object* members = value.object();
  if (!members ||
      !ChatWire::hasKeys(
          *members, {"generation", "operationId", "taskId", "index", "capability", "mode", "url", "deadline"}, {})) {
    throw ChatWire::invalid();
  }
  BackendDeviceReadTask task;
  for (auto [key, field] : {std::pair{"generation", &task.generation}, std::pair{"operationId", &task.operationId},
                            std::pair{"taskId", &task.taskId}}) {
    const std::string* text = textOf(value, key);
    rule(identifier(text));
    *field = *text;
  }
  const JSONValue& index = *value.find("index");
  rule(NativeDomainWire::isCount(index) && *index.number() <= 15);
  task.index = static_cast<std::int64_t>(*index.number());
  const std::string* capability = textOf(value, "capability");
  rule(capability && *capability == "browser.read");
  task.capability = *capability;
  const std::string* mode = textOf(value, "mode");
  rule(mode && (*mode == "light" || *mode == "browser"));
  task.mode = *mode;
  const std::string* url = textOf(value, "url");
  rule(url && validURL(*url));
  task.url = *url;
  const JSONValue& deadline = *value.find("deadline");
  rule(NativeDomainWire::isCount(deadline));
  task.deadline = *deadline.number();
  return task;
}

JSONValue BackendDeviceReadTask::json() const {
  return JSONValue::object({{"generation", generation},
                            {"operationId", operationId},
                            {"taskId", taskId},
                            {"index", JSONValue(index)},
                            {"capability", capability},
                            {"mode", mode},
                            {"url", url},
                            {"deadline", JSONValue(static_cast<std::int64_t>(deadline))}});
}

bool BackendDeviceReadTask::validURL(std::string_view text) {
  if (text::utf16Length(text) > 4096) return false;
  std::optional<URLComponents> parts = splitURL(text);
  if (!parts) return false;
  if (parts->scheme != "http" && parts->scheme != "https") return false;
  return !parts->host.empty() && !parts->user && !parts->password;
}

}  // namespace kw
