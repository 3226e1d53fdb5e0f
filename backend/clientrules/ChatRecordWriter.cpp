#include "backend/clientrules/ChatRecordWriter.h"

namespace kw::clientrules::chat {

JSONWriteOptions recordWriteOptions() {
  JSONWriteOptions o;
  o.keepNumberForms = true;
  return o;
}

const char* statusName(Status s) {
  switch (s) {
    case Status::queued:
      return "queued";
    case Status::running:
      return "running";
    case Status::waitingDevice:
      return "waiting_device";
    case Status::completed:
      return "completed";
    case Status::failed:
      return "failed";
    case Status::cancelled:
      return "cancelled";
  }
  return "";
}

const char* phaseName(Phase p) {
  switch (p) {
    case Phase::saving:
      return "saving";
    case Phase::sending:
      return "sending";
    case Phase::unknown:
      return "unknown";
    case Phase::waiting:
      return "waiting";
    case Phase::recording:
      return "recording";
    case Phase::terminal:
      return "terminal";
    case Phase::rejected:
      return "rejected";
  }
  return "";
}

void writeBinding(JSONStreamWriter& w, const Binding& b, KeyOrder order) {
  w.beginObject();
  if (order == KeyOrder::sorted) {
    w.key("accountId").string(b.accountId);
    w.key("deviceId").string(b.deviceId);
    w.key("endpoint").string(b.endpoint);
    w.key("generation").string(b.generation);
    w.key("serverId").string(b.serverId);
  } else {
    w.key("endpoint").string(b.endpoint);
    w.key("serverId").string(b.serverId);
    w.key("accountId").string(b.accountId);
    w.key("deviceId").string(b.deviceId);
    w.key("generation").string(b.generation);
  }
  w.endObject();
}

namespace {
void writeSuggestion(JSONStreamWriter& w, const Suggestion& s) {
  w.beginObject().key("move").string(s.move).endObject();
}
}  // namespace

void writeOperation(JSONStreamWriter& w, const Operation& op, KeyOrder order) {
  w.beginObject();
  w.key("binding");
  writeBinding(w, op.binding, order);
  if (order == KeyOrder::sorted) {
    if (op.inputSource) w.key("inputSource").string(*op.inputSource);
    w.key("operationId").string(op.operationId);
    if (op.suggestion) writeSuggestion(w.key("suggestion"), *op.suggestion);
    w.key("text").string(op.text);
  } else {
    w.key("operationId").string(op.operationId);
    w.key("text").string(op.text);
    if (op.inputSource) w.key("inputSource").string(*op.inputSource);
    if (op.suggestion) writeSuggestion(w.key("suggestion"), *op.suggestion);
  }
  w.endObject();
}

void writeReceipt(JSONStreamWriter& w, const Receipt& r, KeyOrder order) {
  w.beginObject();
  // The free values are written with sorted keys wherever they appear.
  if (order == KeyOrder::sorted) {
    if (r.error) w.key("error").value(*r.error);
    w.key("generation").string(r.generation);
    w.key("operationId").string(r.operationId);
    if (r.result) w.key("result").value(*r.result);
    w.key("status").string(statusName(r.status));
  } else {
    w.key("operationId").string(r.operationId);
    w.key("generation").string(r.generation);
    w.key("status").string(statusName(r.status));
    if (r.result) w.key("result").value(*r.result);
    if (r.error) w.key("error").value(*r.error);
  }
  w.endObject();
}

void writeRecord(JSONStreamWriter& w, const Record& r, KeyOrder order) {
  // "kind" sorts before "receipt", so both orders agree.
  w.beginObject();
  switch (r.kind) {
    case Record::Kind::pending:
      w.key("kind").string("pending");
      break;
    case Record::Kind::rejection:
      w.key("kind").string("rejection");
      break;
    case Record::Kind::receipt:
      w.key("kind").string("receipt");
      w.key("receipt");
      writeReceipt(w, *r.receipt, order);
      break;
  }
  w.endObject();
}

void writeState(JSONStreamWriter& w, const State& s) {
  w.beginObject();
  w.key("entries").beginArray();
  for (const auto& e : s.entries) {
    w.beginObject();
    w.key("operation");
    writeOperation(w, e.operation, KeyOrder::declared);
    w.key("phase").string(phaseName(e.phase));
    if (e.record) {
      w.key("record");
      writeRecord(w, *e.record, KeyOrder::declared);
    }
    w.endObject();
  }
  w.endArray();
  w.key("active");
  if (s.active) {
    w.string(*s.active);
  } else {
    w.null();
  }
  w.key("checked").beginArray();
  for (const auto& id : s.checked) w.string(id);
  w.endArray();
  w.endObject();
}

}  // namespace kw::clientrules::chat
