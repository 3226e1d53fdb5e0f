#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "backend/chat/ChatHistoryPage.h"
#include "support/json/JSONValue.h"

namespace kw {

// The conversation as the chat page shows it: messages, and between them
// tool events with their status and, for some, an effect (a memory item
// written or forgotten, a correction of the user's activity records).
struct ChatTimelinePage {
  // A memory item a tool event wrote or forgot.
  struct Memory {
    enum class State { kept, forgotten };
    std::string itemId;  // identity of at most 128
    std::string text;    // trimmed not empty, at most 300 UTF-16 units, no U+0000
    State state = State::kept;
    std::optional<std::string> undoToken;  // identity of at most 256
    friend bool operator==(const Memory&, const Memory&) = default;
    static Memory read(const JSONValue& value, const std::string& path);
  };

  // A correction of the user's activity records a tool event applied.
  struct Correction {
    enum class State { applied, undone };
    std::string summary;    // 1 to 1,000 UTF-16 units, not trimmed
    std::string undoToken;  // identity of at most 128
    State state = State::applied;
    friend bool operator==(const Correction&, const Correction&) = default;
    static Correction read(const JSONValue& value, const std::string& path);
  };

  struct Tool {
    enum class Status { finished, failed, unknown };
    enum class Effect { memoryWritten, memoryForgotten, activityCorrected };
    std::string id;  // identity of at most 256
    std::int64_t createdAt = 0;
    Status status = Status::finished;
    std::optional<Effect> effect;          // only when finished
    std::optional<Correction> correction;  // exactly when the effect is a correction
    std::optional<Memory> memory;          // required when forgotten, allowed when written
    friend bool operator==(const Tool&, const Tool&) = default;
  };

  using Item = std::variant<ChatHistoryPage::Message, Tool>;

  std::string generation;
  std::vector<Item> items;                // at most 200; ids unique per kind
  std::optional<std::string> nextCursor;  // identity of at most 2,048

  friend bool operator==(const ChatTimelinePage&, const ChatTimelinePage&) = default;

  static constexpr std::size_t maxItems = 200;

  // Key-set breaches are "invalid_chat_wire", a message's rules
  // "invalid_history_page", the rest "invalid_timeline_page", and reading
  // failures JSONRecordError; the timeline read maps all of them to
  // "invalid_timeline_page".
  static ChatTimelinePage read(const JSONValue& value);
  static Item readItem(const JSONValue& value, const std::string& path);
};

}  // namespace kw
