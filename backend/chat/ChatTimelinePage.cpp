#include "backend/chat/ChatTimelinePage.h"

#include <unordered_set>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

using Tool = ChatTimelinePage::Tool;

BackendFailure invalidPage() { return BackendFailure("invalid_timeline_page"); }

std::optional<Tool::Status> toolStatusNamed(std::string_view word) noexcept {
  if (word == "finished") return Tool::Status::finished;
  if (word == "failed") return Tool::Status::failed;
  if (word == "unknown") return Tool::Status::unknown;
  return std::nullopt;
}

std::optional<Tool::Effect> effectNamed(std::string_view word) noexcept {
  if (word == "memory-written") return Tool::Effect::memoryWritten;
  if (word == "memory-forgotten") return Tool::Effect::memoryForgotten;
  if (word == "activity-corrected") return Tool::Effect::activityCorrected;
  return std::nullopt;
}

std::optional<ChatTimelinePage::Memory::State> memoryStateNamed(std::string_view word) noexcept {
  if (word == "kept") return ChatTimelinePage::Memory::State::kept;
  if (word == "forgotten") return ChatTimelinePage::Memory::State::forgotten;
  return std::nullopt;
}

std::optional<ChatTimelinePage::Correction::State> correctionStateNamed(std::string_view word) noexcept {
  if (word == "applied") return ChatTimelinePage::Correction::State::applied;
  if (word == "undone") return ChatTimelinePage::Correction::State::undone;
  return std::nullopt;
}

Tool readTool(const JSONValue& value, const std::string& path) {
  auto at = [&path](std::string_view key) { return ChatWire::memberPath(path, key); };
  JSONRecordReader reader(value, path);
  Tool tool;
  tool.id = readJSONString(reader.required("id"), at("id"));
  tool.createdAt = readJSONInteger(reader.required("createdAt"), at("createdAt"));
  tool.status =
      ChatWire::readWord<Tool::Status>(reader.required("status"), at("status"), toolStatusNamed, "a tool event status");
  // "effect" must be there, null for none.
  if (!value.find("effect")) {
    throw JSONRecordError(JSONRecordError::Kind::keyNotFound, at("effect"), "No member \"effect\" at " + path);
  }
  if (const JSONValue* effect = reader.optional("effect")) {
    tool.effect = ChatWire::readWord<Tool::Effect>(*effect, at("effect"), effectNamed, "a tool effect");
  }
  const bool hasMemory = value.find("memory") != nullptr;
  if (!tool.effect) {
    ChatWire::keys(value, {"kind", "id", "createdAt", "status", "effect"}, {}, path);
  } else if (*tool.effect == Tool::Effect::memoryWritten) {
    ChatWire::keys(value, {"kind", "id", "createdAt", "status", "effect"}, {"memory"}, path);
  } else if (*tool.effect == Tool::Effect::memoryForgotten) {
    ChatWire::keys(value, {"kind", "id", "createdAt", "status", "effect", "memory"}, {}, path);
  } else {
    ChatWire::keys(value, {"kind", "id", "createdAt", "status", "effect", "correction"}, {}, path);
  }
  if (hasMemory) tool.memory = ChatTimelinePage::Memory::read(*value.find("memory"), at("memory"));
  if (tool.effect == Tool::Effect::activityCorrected) {
    tool.correction = ChatTimelinePage::Correction::read(*value.find("correction"), at("correction"));
  }
  if (!ChatWire::identity(tool.id, 256)) throw invalidPage();
  if (tool.createdAt < 0 || tool.createdAt > kMaxWireInteger) throw invalidPage();
  if (tool.effect && tool.status != Tool::Status::finished) throw invalidPage();
  return tool;
}

}  // namespace

ChatTimelinePage::Memory ChatTimelinePage::Memory::read(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"itemId", "text", "state", "undoToken"}, {}, path);
  auto at = [&path](std::string_view key) { return ChatWire::memberPath(path, key); };
  Memory memory;
  memory.itemId = readJSONString(*value.find("itemId"), at("itemId"));
  memory.text = readJSONString(*value.find("text"), at("text"));
  memory.state = ChatWire::readWord<State>(*value.find("state"), at("state"), memoryStateNamed, "a memory state");
  const JSONValue& token = *value.find("undoToken");
  if (!token.isNull()) memory.undoToken = readJSONString(token, at("undoToken"));
  if (!ChatWire::identity(memory.itemId, 128)) throw invalidPage();
  if (text::trimWhitespacesAndNewlines(memory.text).empty() || text::utf16Length(memory.text) > 300 ||
      memory.text.find('\0') != std::string::npos) {
    throw invalidPage();
  }
  if (memory.undoToken && !ChatWire::identity(*memory.undoToken, 256)) throw invalidPage();
  return memory;
}

ChatTimelinePage::Correction ChatTimelinePage::Correction::read(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"summary", "undoToken", "state"}, {}, path);
  auto at = [&path](std::string_view key) { return ChatWire::memberPath(path, key); };
  Correction correction;
  correction.summary = readJSONString(*value.find("summary"), at("summary"));
  correction.undoToken = readJSONString(*value.find("undoToken"), at("undoToken"));
  correction.state =
      ChatWire::readWord<State>(*value.find("state"), at("state"), correctionStateNamed, "a correction state");
  const std::size_t length = text::utf16Length(correction.summary);
  if (length < 1 || length > 1000) throw invalidPage();
  if (!ChatWire::identity(correction.undoToken, 128)) throw invalidPage();
  return correction;
}

ChatTimelinePage::Item ChatTimelinePage::readItem(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  std::string kind = readJSONString(reader.required("kind"), reader.pathOf("kind"));
  if (kind == "message") {
    ChatWire::keys(value, {"kind", "message"}, {}, path);
    return ChatHistoryPage::Message::read(*value.find("message"), reader.pathOf("message"));
  }
  if (kind == "tool-event") return readTool(value, path);
  ChatWire::unknownWord(reader.pathOf("kind"), kind, "a timeline item kind");
}

ChatTimelinePage ChatTimelinePage::read(const JSONValue& value) {
  ChatWire::keys(value, {"generation", "items", "nextCursor"});
  ChatTimelinePage page;
  page.generation = readJSONString(*value.find("generation"), "generation");
  page.items = readJSONArray<Item>(*value.find("items"), "items", &readItem);
  const JSONValue& cursor = *value.find("nextCursor");
  if (!cursor.isNull()) page.nextCursor = readJSONString(cursor, "nextCursor");

  if (!ChatWire::identity(page.generation, 128)) throw invalidPage();
  if (page.items.size() > maxItems) throw invalidPage();
  std::unordered_set<std::string> keys;
  for (const Item& item : page.items) {
    std::string key = std::holds_alternative<Tool>(item) ? "tool-event:" + std::get<Tool>(item).id
                                                         : "message:" + std::get<ChatHistoryPage::Message>(item).id;
    if (!keys.insert(std::move(key)).second) throw invalidPage();
  }
  if (page.nextCursor && !ChatWire::identity(*page.nextCursor, 2048)) throw invalidPage();
  return page;
}

}  // namespace kw
