#include "backend/clientrules/ChatRecordReader.h"

#include <limits>

#include "backend/clientrules/RecordFields.h"
#include "support/json/JSON.h"

namespace kw::clientrules::chat {

namespace {

Binding readBinding(const JSONValue& v) {
  RecordFields f(v);
  Binding b;
  b.endpoint = f.requiredString("endpoint");
  b.serverId = f.requiredString("serverId");
  b.accountId = f.requiredString("accountId");
  b.deviceId = f.requiredString("deviceId");
  b.generation = f.requiredString("generation");
  f.finish();
  return b;
}

Suggestion readSuggestion(const JSONValue& v) {
  RecordFields f(v);
  Suggestion s{f.requiredString("move")};
  f.finish();
  return s;
}

Operation readOperation(const JSONValue& v) {
  RecordFields f(v);
  Operation op;
  op.binding = readBinding(f.required("binding"));
  op.operationId = f.requiredString("operationId");
  op.text = f.requiredString("text");
  op.inputSource = f.optionalString("inputSource");
  if (const JSONValue* s = f.optional("suggestion")) op.suggestion = readSuggestion(*s);
  f.finish();
  return op;
}

Status readStatus(const JSONValue& v) {
  const std::string s = asString(v);
  if (s == "queued") return Status::queued;
  if (s == "running") return Status::running;
  if (s == "waiting_device") return Status::waitingDevice;
  if (s == "completed") return Status::completed;
  if (s == "failed") return Status::failed;
  if (s == "cancelled") return Status::cancelled;
  reject();
}

Receipt readReceipt(const JSONValue& v) {
  RecordFields f(v);
  Receipt r;
  r.operationId = f.requiredString("operationId");
  r.generation = f.requiredString("generation");
  r.status = readStatus(f.required("status"));
  if (const JSONValue* x = f.optional("result")) r.result = *x;
  if (const JSONValue* x = f.optional("error")) r.error = *x;
  f.finish();
  return r;
}

Record readRecord(const JSONValue& v) {
  RecordFields f(v);
  const std::string kind = f.requiredString("kind");
  if (kind == "pending" || kind == "rejection") {
    // These two variants carry nothing beside their tag and ignore the rest.
    return kind == "pending" ? Record::pending() : Record::rejection();
  }
  if (kind != "receipt") reject();
  Record r = Record::ofReceipt(readReceipt(f.required("receipt")));
  f.finish();
  return r;
}

Outcome readOutcome(const JSONValue& v) {
  const std::string s = asString(v);
  if (s == "saved") return Outcome::saved;
  if (s == "failed") return Outcome::failed;
  if (s == "unknown") return Outcome::unknown;
  reject();
}

Phase readPhase(const JSONValue& v) {
  const std::string s = asString(v);
  if (s == "saving") return Phase::saving;
  if (s == "sending") return Phase::sending;
  if (s == "unknown") return Phase::unknown;
  if (s == "waiting") return Phase::waiting;
  if (s == "recording") return Phase::recording;
  if (s == "terminal") return Phase::terminal;
  if (s == "rejected") return Phase::rejected;
  reject();
}

Entry readEntry(const JSONValue& v) {
  RecordFields f(v);
  Entry e;
  e.operation = readOperation(f.required("operation"));
  e.phase = readPhase(f.required("phase"));
  if (const JSONValue* r = f.optional("record")) e.record = readRecord(*r);
  f.finish();
  return e;
}

const JSONValue::Array& asArray(const JSONValue& v) {
  const auto* a = v.array();
  if (!a) reject();
  return *a;
}

std::vector<Entry> readEntries(const JSONValue& v) {
  std::vector<Entry> entries;
  const auto& items = asArray(v);
  entries.reserve(items.size());
  for (const auto& item : items) entries.push_back(readEntry(item));
  return entries;
}

State readState(const JSONValue& v) {
  RecordFields f(v);
  State s;
  s.entries = readEntries(f.required("entries"));
  s.active = f.optionalString("active");
  for (const auto& id : asArray(f.required("checked"))) s.checked.push_back(asString(id));
  f.finish();
  return s;
}

std::uint16_t readStatusCode(const JSONValue& v) {
  std::uint64_t n = asUnsigned64(v);
  if (n > std::numeric_limits<std::uint16_t>::max()) reject();
  return static_cast<std::uint16_t>(n);
}

// The event kind's keys stand in the event object beside binding and
// invocation, which the caller has already taken from `f`.
EventKind readEventKind(RecordFields& f) {
  const std::string type = f.requiredString("type");
  if (type == "send") return event::Send{readOperation(f.required("operation"))};
  if (type == "journal") {
    event::Journal j;
    j.operationId = f.requiredString("operationId");
    j.record = readRecord(f.required("record"));
    j.outcome = readOutcome(f.required("outcome"));
    return j;
  }
  if (type == "uncertain") return event::Uncertain{f.requiredString("operationId")};
  if (type == "not_found") return event::NotFound{f.requiredString("operationId")};
  if (type == "receipt") {
    event::Receipt r;
    r.operationId = f.requiredString("operationId");
    r.receipt = readReceipt(f.required("receipt"));
    return r;
  }
  if (type == "rejected") {
    event::Rejected r;
    r.operationId = f.requiredString("operationId");
    r.status = readStatusCode(f.required("status"));
    r.code = f.requiredString("code");
    return r;
  }
  if (type == "query") return event::Query{f.requiredString("operationId")};
  if (type == "restart") return event::Restart{readEntries(f.required("journal"))};
  reject();
}

Event readEvent(const JSONValue& v) {
  RecordFields f(v);
  Event e;
  e.binding = readBinding(f.required("binding"));
  e.invocation = asUnsigned64(f.required("invocation"));
  e.kind = readEventKind(f);
  f.finish();
  return e;
}

const JSONReadOptions& readOptions() {
  static const JSONReadOptions options = [] {
    JSONReadOptions o = JSONReadOptions::strict(127);
    // A receipt's result and error are free values: keys may repeat there.
    o.lastKeyWinsUnder = {"result", "error"};
    return o;
  }();
  return options;
}

}  // namespace

Input readInput(std::string_view text) {
  auto doc = tryParseJSON(text, readOptions());
  if (!doc) reject();
  RecordFields f(*doc);
  Input in;
  in.state = readState(f.required("state"));
  in.binding = readBinding(f.required("binding"));
  in.invocation = asUnsigned64(f.required("invocation"));
  in.event = readEvent(f.required("event"));
  f.finish();
  return in;
}

}  // namespace kw::clientrules::chat
