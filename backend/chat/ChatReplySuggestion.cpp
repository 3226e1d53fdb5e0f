#include "backend/chat/ChatReplySuggestion.h"

#include <array>

#include "backend/chat/ChatWire.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, 4> kReactions = {"greet_back", "proud", "look_away", "soften"};

}  // namespace

std::string_view ChatReplySuggestion::rawValue(Reaction reaction) noexcept {
  return kReactions[static_cast<std::size_t>(reaction)];
}

std::optional<ChatReplySuggestion::Reaction> ChatReplySuggestion::reactionNamed(std::string_view rawValue) noexcept {
  for (std::size_t i = 0; i < kReactions.size(); ++i) {
    if (kReactions[i] == rawValue) return static_cast<Reaction>(i);
  }
  return std::nullopt;
}

ChatReplySuggestion ChatReplySuggestion::read(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"text", "move"}, {"reaction"}, path);
  ChatReplySuggestion suggestion;
  suggestion.text = readJSONString(*value.find("text"), ChatWire::memberPath(path, "text"));
  suggestion.move = ChatWire::readWord<ChatSubmit::Suggestion::Move>(
      *value.find("move"), ChatWire::memberPath(path, "move"), ChatSubmit::move, "a reply move");
  const JSONValue* reaction = value.find("reaction");
  if (reaction && !reaction->isNull()) {
    suggestion.reaction =
        ChatWire::readWord<Reaction>(*reaction, ChatWire::memberPath(path, "reaction"), reactionNamed, "a reaction");
  }
  if (!ChatWire::hasText(suggestion.text)) throw ChatWire::invalid();
  return suggestion;
}

std::vector<ChatReplySuggestion> ChatReplySuggestion::readList(const JSONValue& value, const std::string& path) {
  return validated(readJSONArray<ChatReplySuggestion>(
      value, path, [](const JSONValue& item, const std::string& at) { return read(item, at); }));
}

JSONValue ChatReplySuggestion::json() const {
  JSONValue::Object members{{"text", JSONValue(text)}, {"move", JSONValue(std::string(ChatSubmit::rawValue(move)))}};
  if (reaction) members.emplace("reaction", JSONValue(std::string(rawValue(*reaction))));
  return JSONValue(std::move(members));
}

JSONValue ChatReplySuggestion::json(const std::vector<ChatReplySuggestion>& list) {
  JSONValue::Array items;
  items.reserve(list.size());
  for (const ChatReplySuggestion& suggestion : list) items.push_back(suggestion.json());
  return JSONValue(std::move(items));
}

std::vector<ChatReplySuggestion> ChatReplySuggestion::validated(std::vector<ChatReplySuggestion> list) {
  if (list.size() < 2 || list.size() > 4) throw ChatWire::invalid();
  return list;
}

}  // namespace kw
