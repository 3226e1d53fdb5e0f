#include "backend/chat/ChatHistoryPage.h"

#include <unordered_set>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

BackendFailure invalidPage() { return BackendFailure("invalid_history_page"); }

std::optional<ChatHistoryPage::Message::Role> roleNamed(std::string_view rawValue) noexcept {
  if (rawValue == "user") return ChatHistoryPage::Message::Role::user;
  if (rawValue == "assistant") return ChatHistoryPage::Message::Role::assistant;
  return std::nullopt;
}

}  // namespace

ChatHistoryPage::Message ChatHistoryPage::Message::read(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"id", "role", "content", "createdAt"}, {"presenceIntent"}, path);
  auto at = [&path](std::string_view key) { return ChatWire::memberPath(path, key); };
  Message message;
  message.id = readJSONString(*value.find("id"), at("id"));
  message.role = ChatWire::readWord<Role>(*value.find("role"), at("role"), roleNamed, "a message role");
  message.content = readJSONString(*value.find("content"), at("content"));
  message.createdAt = readJSONInteger(*value.find("createdAt"), at("createdAt"));
  const JSONValue* intent = value.find("presenceIntent");
  if (intent && !intent->isNull()) message.presenceIntent = presence::readIntent(*intent, at("presenceIntent"));
  if (!ChatWire::identity(message.id, 256)) throw invalidPage();
  if (message.createdAt < 0 || message.createdAt > kMaxWireInteger) throw invalidPage();
  return message;
}

ChatHistoryPage ChatHistoryPage::read(const JSONValue& value) {
  ChatWire::keys(value, {"generation", "messages", "nextCursor"});
  ChatHistoryPage page;
  page.generation = readJSONString(*value.find("generation"), "generation");
  page.messages = readJSONArray<Message>(*value.find("messages"), "messages", &Message::read);
  const JSONValue& cursor = *value.find("nextCursor");
  if (!cursor.isNull()) page.nextCursor = readJSONString(cursor, "nextCursor");

  if (!ChatWire::identity(page.generation, 128)) throw invalidPage();
  if (page.messages.size() > maxMessages) throw invalidPage();
  std::unordered_set<std::string> ids;
  for (const Message& message : page.messages) {
    if (!ids.insert(message.id).second) throw invalidPage();
  }
  if (page.nextCursor && text::utf16Length(*page.nextCursor) > 2048) throw invalidPage();
  return page;
}

}  // namespace kw
