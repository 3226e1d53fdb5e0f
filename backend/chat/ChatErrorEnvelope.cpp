#include "backend/chat/ChatErrorEnvelope.h"

#include "backend/chat/ChatWire.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

ChatErrorEnvelope ChatErrorEnvelope::read(const JSONValue& value) {
  ChatWire::keys(value, {"error"});
  const JSONValue& error = *value.find("error");
  ChatWire::keys(error, {"code"}, {"reason"}, "error");
  ChatErrorEnvelope envelope;
  envelope.error.code = readJSONString(*error.find("code"), "error.code");
  // A null reason is a reading failure, not an absent reason.
  if (const JSONValue* reason = error.find("reason")) envelope.error.reason = readJSONString(*reason, "error.reason");

  if (!ChatWire::identity(envelope.error.code, 96)) throw ChatWire::invalid();
  if (envelope.error.reason) {
    if (!text::isOneOf(envelope.error.code, {"matter_correction_conflict", "activity_correction_already_undone"})) {
      throw ChatWire::invalid();
    }
    std::size_t length = text::utf16Length(*envelope.error.reason);
    if (length < 1 || length > 1000) throw ChatWire::invalid();
  }
  return envelope;
}

JSONValue ChatErrorEnvelope::json() const {
  JSONValue::Object failure{{"code", JSONValue(error.code)}};
  if (error.reason) failure.emplace("reason", JSONValue(*error.reason));
  return JSONValue(JSONValue::Object{{"error", JSONValue(std::move(failure))}});
}

}  // namespace kw
