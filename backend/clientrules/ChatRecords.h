#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/json/JSONValue.h"

// The records of the chat turn state machine, one field per key of their
// JSON form, owned by value.
namespace kw::clientrules::chat {

struct Binding {
  std::string endpoint;
  std::string serverId;
  std::string accountId;
  std::string deviceId;
  std::string generation;
  friend bool operator==(const Binding&, const Binding&) = default;
};

struct Suggestion {
  std::string move;
};

struct Operation {
  Binding binding;
  std::string operationId;
  std::string text;
  std::optional<std::string> inputSource;
  std::optional<Suggestion> suggestion;
};

// The first three are unfinished jobs.
enum class Status { queued, running, waitingDevice, completed, failed, cancelled };

struct Receipt {
  std::string operationId;
  std::string generation;
  Status status = Status::queued;
  std::optional<JSONValue> result;
  std::optional<JSONValue> error;
};

struct Record {
  enum class Kind { pending, receipt, rejection };
  Kind kind = Kind::pending;
  std::optional<Receipt> receipt;  // present exactly when kind == receipt

  static Record pending() { return {Kind::pending, std::nullopt}; }
  static Record rejection() { return {Kind::rejection, std::nullopt}; }
  static Record ofReceipt(Receipt r) { return {Kind::receipt, std::move(r)}; }
};

enum class Outcome { saved, failed, unknown };

enum class Phase { saving, sending, unknown, waiting, recording, terminal, rejected };

struct Entry {
  Operation operation;
  Phase phase = Phase::unknown;
  std::optional<Record> record;
};

struct State {
  std::vector<Entry> entries;
  std::optional<std::string> active;
  std::vector<std::string> checked;
};

namespace event {
struct Send {
  Operation operation;
};
struct Journal {
  std::string operationId;
  Record record;
  Outcome outcome = Outcome::saved;
};
struct Uncertain {
  std::string operationId;
};
struct NotFound {
  std::string operationId;
};
struct Receipt {
  std::string operationId;
  chat::Receipt receipt;
};
struct Rejected {
  std::string operationId;
  std::uint16_t status = 0;
  std::string code;
};
struct Query {
  std::string operationId;
};
struct Restart {
  std::vector<Entry> journal;
};
}  // namespace event

using EventKind = std::variant<event::Send, event::Journal, event::Uncertain, event::NotFound, event::Receipt,
                               event::Rejected, event::Query, event::Restart>;

struct Event {
  Binding binding;
  std::uint64_t invocation = 0;
  EventKind kind;
};

struct Input {
  State state;
  Binding binding;
  std::uint64_t invocation = 0;
  Event event;
};

bool isUnfinished(Status s);
bool isOpen(Phase p);

// Records are equal when they are the same variant and, for receipts, every
// field is equal; free values compare strictly as they were written (strings
// byte for byte, 1 unequal to 1.0).
bool operator==(const Record& a, const Record& b);
bool operator==(const Receipt& a, const Receipt& b);
bool strictlyEqual(const JSONValue& a, const JSONValue& b);

}  // namespace kw::clientrules::chat
