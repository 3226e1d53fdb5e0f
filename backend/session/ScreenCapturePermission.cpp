#include "backend/session/ScreenCapturePermission.h"

#include "backend/chat/ChatWire.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CaptureTime.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

ScreenCapturePermission ScreenCapturePermission::decode(const JSONValue& value) {
  ChatWire::keys(value, {"generation", "revision", "enabled"}, {"externalAgentEnabled"});
  JSONRecordReader reader(value, "");
  ScreenCapturePermission permission;
  permission.generation_ = reader.string("generation");
  permission.revision_ = reader.integer("revision");
  permission.enabled_ = reader.boolean("enabled");
  const JSONValue* agent = reader.optional("externalAgentEnabled");
  permission.externalAgentEnabled_ = agent && !agent->isNull() && reader.boolean("externalAgentEnabled");
  if (!NativeDomainWire::isIdentifier(permission.generation_) || !capture::isSafeInteger(permission.revision_)) {
    throw BackendFailure("invalid_capture_response");
  }
  return permission;
}

}  // namespace kw
