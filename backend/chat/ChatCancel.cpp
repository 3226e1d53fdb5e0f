#include "backend/chat/ChatCancel.h"

#include "backend/chat/ChatWire.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

ChatCancel ChatCancel::make(std::string generation) {
  if (!ChatWire::identity(generation, 128)) throw ChatWire::invalid();
  return ChatCancel{std::move(generation)};
}

ChatCancel ChatCancel::read(const JSONValue& value) {
  ChatWire::keys(value, {"generation"});
  return make(readJSONString(*value.find("generation"), "generation"));
}

JSONValue ChatCancel::json() const { return JSONValue::object({{"generation", generation}}); }

}  // namespace kw
