#include "backend/chat/ChatReceipt.h"

#include <array>
#include <utility>

#include "backend/chat/ChatWire.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

constexpr std::array<std::pair<ChatReceipt::Status, std::string_view>, 6> kWords = {{
    {ChatReceipt::Status::queued, "queued"},
    {ChatReceipt::Status::running, "running"},
    {ChatReceipt::Status::waitingDevice, "waiting_device"},
    {ChatReceipt::Status::completed, "completed"},
    {ChatReceipt::Status::failed, "failed"},
    {ChatReceipt::Status::cancelled, "cancelled"},
}};

}  // namespace

bool ChatReceipt::isFinal(Status status) noexcept {
  return status == Status::completed || status == Status::failed || status == Status::cancelled;
}

std::string_view ChatReceipt::rawValue(Status status) noexcept {
  for (const auto& [value, word] : kWords) {
    if (value == status) return word;
  }
  return {};
}

std::optional<ChatReceipt::Status> ChatReceipt::statusNamed(std::string_view rawValue) noexcept {
  for (const auto& [value, word] : kWords) {
    if (word == rawValue) return value;
  }
  return std::nullopt;
}

ChatReceipt::Status ChatReceipt::readStatus(const JSONValue& value, const std::string& path) {
  return ChatWire::readWord<Status>(value, path, statusNamed, "a job status");
}

ChatReceipt::Result ChatReceipt::Result::read(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"text"}, {"replySuggestions", "asideIntent"}, path);
  Result result;
  result.text = readJSONString(*value.find("text"), ChatWire::memberPath(path, "text"));
  if (const JSONValue* intent = value.find("asideIntent")) {
    result.asideIntent = presence::readIntent(*intent, ChatWire::memberPath(path, "asideIntent"));
  }
  if (const JSONValue* list = value.find("replySuggestions")) {
    result.replySuggestions = ChatReplySuggestion::readList(*list, ChatWire::memberPath(path, "replySuggestions"));
  }
  if (!ChatWire::hasText(result.text)) throw ChatWire::invalid();
  return result;
}

JSONValue ChatReceipt::Result::json() const {
  JSONValue::Object members{{"text", JSONValue(text)}};
  if (asideIntent) members.emplace("asideIntent", JSONValue(std::string(presence::rawValue(*asideIntent))));
  if (replySuggestions) members.emplace("replySuggestions", ChatReplySuggestion::json(*replySuggestions));
  return JSONValue(std::move(members));
}

ChatReceipt::Failure ChatReceipt::Failure::read(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"code"}, {}, path);
  Failure failure{readJSONString(*value.find("code"), ChatWire::memberPath(path, "code"))};
  if (!ChatWire::identity(failure.code, 96)) throw ChatWire::invalid();
  return failure;
}

JSONValue ChatReceipt::Failure::json() const { return JSONValue::object({{"code", code}}); }

ChatReceipt ChatReceipt::read(const JSONValue& value) {
  JSONRecordReader reader(value, "");
  ChatReceipt receipt;
  receipt.operationId = readJSONString(reader.required("operationId"), "operationId");
  receipt.generation = readJSONString(reader.required("generation"), "generation");
  receipt.status = readStatus(reader.required("status"), "status");
  if (receipt.status == Status::completed) {
    ChatWire::keys(value, {"operationId", "generation", "status", "result"});
  } else if (receipt.status == Status::failed) {
    ChatWire::keys(value, {"operationId", "generation", "status", "error"});
  } else {
    ChatWire::keys(value, {"operationId", "generation", "status"});
  }
  if (!ChatWire::identity(receipt.operationId, 128) || !ChatWire::identity(receipt.generation, 128)) {
    throw ChatWire::invalid();
  }
  if (receipt.status == Status::completed) receipt.result = Result::read(*value.find("result"), "result");
  if (receipt.status == Status::failed) receipt.error = Failure::read(*value.find("error"), "error");
  return receipt;
}

JSONValue ChatReceipt::json() const {
  JSONValue::Object members{{"operationId", JSONValue(operationId)},
                            {"generation", JSONValue(generation)},
                            {"status", JSONValue(std::string(rawValue(status)))}};
  if (result) members.emplace("result", result->json());
  if (error) members.emplace("error", error->json());
  return JSONValue(std::move(members));
}

}  // namespace kw
