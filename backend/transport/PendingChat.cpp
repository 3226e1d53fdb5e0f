#include "backend/transport/PendingChat.h"

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

PendingChat PendingChat::make(BackendBinding binding, std::string operationId, std::string text,
                              std::optional<ChatSubmit::InputSource> inputSource,
                              std::optional<ChatSubmit::Suggestion> suggestion) {
  PendingChat chat{std::move(binding), std::move(operationId), std::move(text), inputSource, suggestion};
  chat.validate();
  return chat;
}

void PendingChat::validate() const {
  if (!BackendBinding::isIdentifier(operationId)) throw BackendFailure("invalid_chat");
  if (!ChatWire::hasText(text) || text::utf16Length(text) > ChatSubmit::maxTextUnits) throw BackendFailure("invalid_chat");
}

JSONValue PendingChat::json() const {
  JSONValue::Object members{
      {"binding", binding.json()}, {"operationId", JSONValue(operationId)}, {"text", JSONValue(text)}};
  if (inputSource) members.emplace("inputSource", JSONValue(std::string(ChatSubmit::rawValue(*inputSource))));
  if (suggestion) members.emplace("suggestion", suggestion->json());
  return JSONValue(std::move(members));
}

PendingChat PendingChat::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  PendingChat chat;
  chat.binding = BackendBinding::fromJSON(reader.required("binding"), reader.pathOf("binding"));
  chat.operationId = reader.string("operationId");
  chat.text = reader.string("text");
  if (const JSONValue* source = reader.optional("inputSource")) {
    chat.inputSource = ChatSubmit::readInputSource(*source, reader.pathOf("inputSource"));
  }
  if (const JSONValue* suggestion = reader.optional("suggestion")) {
    chat.suggestion = ChatSubmit::Suggestion::read(*suggestion, reader.pathOf("suggestion"));
  }
  return chat;
}

}  // namespace kw
