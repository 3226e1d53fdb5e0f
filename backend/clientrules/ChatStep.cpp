#include "backend/clientrules/ChatStep.h"

#include <algorithm>

#include "backend/clientrules/ChatRecordReader.h"
#include "backend/clientrules/ChatRecordWriter.h"
#include "backend/clientrules/ErrorReply.h"
#include "backend/clientrules/RecordFields.h"

namespace kw::clientrules::chat {

namespace {

constexpr std::string_view kSharingRefused = "model_sharing_not_authorized";

Command show(const std::string& operationId, const Receipt& receipt) {
  JSONStreamWriter w(recordWriteOptions());
  w.beginObject();
  w.key("operationId").string(operationId);
  w.key("receipt");
  writeReceipt(w, receipt, KeyOrder::sorted);
  w.key("type").string("show");
  w.endObject();
  return std::move(w).str();
}

Command showError(const std::string& operationId) {
  JSONStreamWriter w;
  w.beginObject();
  w.key("error").string(kSharingRefused);
  w.key("operationId").string(operationId);
  w.key("type").string("show");
  w.endObject();
  return std::move(w).str();
}

Command releaseWait(const std::string& operationId) {
  JSONStreamWriter w;
  w.beginObject().key("operationId").string(operationId).key("type").string("release_wait").endObject();
  return std::move(w).str();
}

void markChecked(State& state, const std::string& id) {
  if (std::find(state.checked.begin(), state.checked.end(), id) == state.checked.end()) state.checked.push_back(id);
}

// The state machine for one decoded input; `out` starts as the input state.
class Machine {
 public:
  Machine(Input& in, Output& out) : in_(in), out_(out) {}

  void run() {
    // An event produced under another binding, or by an older chat call, is
    // stale and changes nothing.
    if (in_.event.binding != in_.binding || in_.event.invocation != in_.invocation) return;
    std::visit([this](auto& kind) { on(kind); }, in_.event.kind);
  }

 private:
  State& state() { return out_.state; }

  void command(Command c) { out_.commands.push_back(std::move(c)); }

  void on(event::Send& e) {
    const Operation& op = e.operation;
    if (op.binding != in_.binding || state().active) return;
    for (const auto& entry : state().entries)
      if (entry.operation.binding == in_.binding && entry.operation.operationId == op.operationId) return;
    state().active = op.operationId;
    command(write(op, in_.invocation, Record::pending()));
    state().entries.push_back(Entry{std::move(e.operation), Phase::saving, Record::pending()});
  }

  void on(event::Restart& e) {
    state() = State{std::move(e.journal), std::nullopt, {}};
    for (auto& entry : state().entries) {
      if (entry.operation.binding != in_.binding) continue;
      if (entry.phase == Phase::terminal || entry.phase == Phase::rejected) continue;
      entry.phase = Phase::unknown;
      entry.record.reset();
    }
    queryNext(state(), in_.binding, in_.invocation, out_.commands);
  }

  // The entry an event names: the first of this binding with that id, and
  // only while no other operation is active.
  Entry* target(const std::string& operationId) {
    Entry* found = nullptr;
    for (auto& entry : state().entries) {
      if (entry.operation.binding == in_.binding && entry.operation.operationId == operationId) {
        found = &entry;
        break;
      }
    }
    if (!found) return nullptr;
    if (state().active && *state().active != operationId) return nullptr;
    return found;
  }

  void on(event::Journal& e) {
    Entry* entry = target(e.operationId);
    if (!entry || !entry->record || !(*entry->record == e.record)) return;
    if (entry->phase != Phase::saving && entry->phase != Phase::recording) return;
    if (e.outcome != Outcome::saved) {
      entry->phase = Phase::unknown;
      entry->record.reset();
      state().active.reset();
      return;
    }
    switch (e.record.kind) {
      case Record::Kind::pending:
        if (entry->phase != Phase::saving) return;
        entry->phase = Phase::sending;
        entry->record.reset();
        command(request(entry->operation, in_.invocation, true));
        return;
      case Record::Kind::receipt:
        if (entry->phase != Phase::recording) return;
        if (isUnfinished(entry->record->receipt->status)) {
          entry->phase = Phase::waiting;
          return;
        }
        entry->phase = Phase::terminal;
        state().active.reset();
        command(show(entry->operation.operationId, *entry->record->receipt));
        return;
      case Record::Kind::rejection:
        if (entry->phase != Phase::recording) return;
        entry->phase = Phase::rejected;
        state().active.reset();
        command(showError(entry->operation.operationId));
        return;
    }
  }

  void on(event::Uncertain& e) {
    Entry* entry = target(e.operationId);
    if (!entry || !isOpen(entry->phase)) return;
    entry->phase = Phase::unknown;
    entry->record.reset();
    command(request(entry->operation, in_.invocation, false));
  }

  void on(event::NotFound& e) {
    Entry* entry = target(e.operationId);
    if (!entry || !isOpen(entry->phase)) return;
    entry->phase = Phase::unknown;
    entry->record.reset();
    state().active.reset();
    markChecked(state(), e.operationId);
    command(releaseWait(e.operationId));
    queryNext(state(), in_.binding, in_.invocation, out_.commands);
  }

  void on(event::Receipt& e) {
    Entry* entry = target(e.operationId);
    if (!entry || !isOpen(entry->phase)) return;
    // A receipt for another job, or from before the binding was replaced,
    // says nothing about this one.
    if (e.receipt.operationId != entry->operation.operationId) return;
    if (e.receipt.generation != in_.binding.generation) return;
    entry->phase = Phase::recording;
    entry->record = Record::ofReceipt(std::move(e.receipt));
    command(write(entry->operation, in_.invocation, *entry->record));
  }

  void on(event::Rejected& e) {
    Entry* entry = target(e.operationId);
    if (!entry) return;
    if (e.status != 403 || entry->phase != Phase::sending || e.code != kSharingRefused) return;
    entry->phase = Phase::recording;
    entry->record = Record::rejection();
    command(write(entry->operation, in_.invocation, *entry->record));
  }

  void on(event::Query& e) {
    Entry* entry = target(e.operationId);
    if (!entry || !isOpen(entry->phase)) return;
    entry->phase = Phase::unknown;
    entry->record.reset();
    state().active = e.operationId;
    markChecked(state(), e.operationId);
    command(request(entry->operation, in_.invocation, false));
  }

  Input& in_;
  Output& out_;
};

}  // namespace

void queryNext(State& state, const Binding& binding, std::uint64_t invocation, std::vector<Command>& commands) {
  for (auto& entry : state.entries) {
    if (entry.operation.binding != binding || !isOpen(entry.phase)) continue;
    const std::string& id = entry.operation.operationId;
    if (std::find(state.checked.begin(), state.checked.end(), id) != state.checked.end()) continue;
    entry.phase = Phase::unknown;
    state.active = id;
    state.checked.push_back(id);
    commands.push_back(request(entry.operation, invocation, false));
    return;
  }
}

Command write(const Operation& operation, std::uint64_t invocation, const Record& record) {
  JSONStreamWriter w(recordWriteOptions());
  w.beginObject();
  w.key("invocation").unsignedInteger(invocation);
  w.key("operation");
  writeOperation(w, operation, KeyOrder::sorted);
  w.key("record");
  writeRecord(w, record, KeyOrder::sorted);
  w.key("type").string("write_journal");
  w.endObject();
  return std::move(w).str();
}

Command request(const Operation& operation, std::uint64_t invocation, bool post) {
  JSONStreamWriter w;
  w.beginObject();
  w.key("binding");
  writeBinding(w, operation.binding, KeyOrder::sorted);
  if (post) {
    w.key("body").beginObject();
    w.key("generation").string(operation.binding.generation);
    if (operation.inputSource) w.key("inputSource").string(*operation.inputSource);
    w.key("operationId").string(operation.operationId);
    if (operation.suggestion)
      w.key("suggestion").beginObject().key("move").string(operation.suggestion->move).endObject();
    w.key("text").string(operation.text);
    w.endObject();
  }
  w.key("invocation").unsignedInteger(invocation);
  w.key("method").string(post ? "POST" : "GET");
  w.key("operationId").string(operation.operationId);
  // The id goes into the path as it is: the backend names jobs by the exact id.
  w.key("path").string(post ? std::string("/v1/chat/jobs") : "/v1/chat/jobs/" + operation.operationId);
  w.key("type").string("send_request");
  w.endObject();
  return std::move(w).str();
}

Output step(Input input) {
  Output out;
  out.state = std::move(input.state);
  Machine(input, out).run();
  return out;
}

std::string encodeOutput(const Output& output) {
  JSONStreamWriter w(recordWriteOptions());
  w.beginObject();
  w.key("state");
  writeState(w, output.state);
  w.key("commands").beginArray();
  for (const auto& c : output.commands) w.raw(c);
  w.endArray();
  w.endObject();
  return std::move(w).str();
}

std::string chatStep(std::string_view text) {
  Input input;
  try {
    input = readInput(text);
  } catch (const InvalidInput&) {
    return std::string(kErrorReply);
  }
  try {
    return encodeOutput(step(std::move(input)));
  } catch (const JSONError&) {
    return std::string(kErrorReply);
  }
}

}  // namespace kw::clientrules::chat
