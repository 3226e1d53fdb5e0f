#include "backend/chat/ChatProgress.h"

#include "backend/chat/ChatHistoryPage.h"
#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

ChatProgress ChatProgress::read(const JSONValue& value) {
  ChatWire::keys(value, {"generation", "operationId", "status", "revision", "presenceIntent"});
  ChatProgress progress;
  progress.generation = readJSONString(*value.find("generation"), "generation");
  progress.operationId = readJSONString(*value.find("operationId"), "operationId");
  progress.status = ChatReceipt::readStatus(*value.find("status"), "status");
  progress.revision = readJSONInteger(*value.find("revision"), "revision");
  const JSONValue& intent = *value.find("presenceIntent");
  if (!intent.isNull()) progress.presenceIntent = presence::readIntent(intent, "presenceIntent");
  if (!ChatWire::identity(progress.generation, 128) || !ChatWire::identity(progress.operationId, 128) ||
      progress.revision < 0 || progress.revision > kMaxWireInteger) {
    throw BackendFailure("invalid_chat_progress");
  }
  return progress;
}

}  // namespace kw
