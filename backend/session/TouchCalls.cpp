// The user summoned the character or moved it: the backend may answer with
// a reaction, queued as an ambient delivery.
#include <initializer_list>
#include <string_view>

#include "backend/chat/ChatWire.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"

namespace kw {

namespace {

using Route = NativeBackendRoute;

// The statuses a route's receipt may carry.
bool allowedStatus(Route route, const JSONValue* status) {
  if (session::isOneOf(status, {"enqueued", "onboarding_quiet", "busy"})) return true;
  if (route == Route::touchSummon) return session::isOneOf(status, {"nothing_to_say", "cooldown", "in_flight"});
  return session::isOneOf(status, {"daily_limit"});
}

Task<std::string> touch(std::shared_ptr<BackendClient> client, Route route, std::string operationId,
                        std::optional<JSONValue> destination) {
  session::require(ChatWire::identity(operationId, 128), "invalid_touch_operation");
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("operationId", operationId);
  if (destination) body.emplace("destination", std::move(*destination));
  auto call = session::write(*client, route, JSONValue(std::move(body)));
  JSONValue receipt = co_await call;
  // Any breach, the member set included, leaves the request's effect
  // unknown: the backend took it and may have queued a reaction.
  const bool valid =
      receipt.object() && ChatWire::hasKeys(*receipt.object(), {"generation", "operationId", "status"}, {}) &&
      session::isText(receipt.find("operationId"), operationId) && allowedStatus(route, receipt.find("status"));
  if (!valid) throw BackendFailure("invalid_touch_receipt", std::nullopt, true);
  co_return *receipt.find("status")->string();
}

// The destination is checked before anything is sent.
Task<std::string> moved(std::shared_ptr<BackendClient> client, std::string operationId, JSONValue destination) {
  const JSONValue* kind = destination.find("kind");
  const std::string_view name = kind && kind->string() ? std::string_view(*kind->string()) : std::string_view();
  if (name == "corner" || name == "edge") {
    NativeDomainWire::exact(destination, {"kind", "side"});
  } else {
    NativeDomainWire::exact(destination, {"kind"});
  }
  const JSONValue* side = destination.find("side");
  const bool known = name == "corner" ? session::isOneOf(side, {"top_left", "top_right", "bottom_left", "bottom_right"})
                     : name == "edge" ? session::isOneOf(side, {"top", "bottom", "left", "right"})
                                      : name == "other_display" || name == "center";
  session::require(known, "invalid_touch_destination");
  auto sent = touch(std::move(client), Route::touchMoved, std::move(operationId), std::move(destination));
  co_return co_await sent;
}

}  // namespace

Task<std::string> NativeBackendSession::touchSummon(std::string operationId) const {
  return touch(client_, Route::touchSummon, std::move(operationId), std::nullopt);
}

Task<std::string> NativeBackendSession::touchMoved(std::string operationId, JSONValue destination) const {
  return moved(client_, std::move(operationId), std::move(destination));
}

}  // namespace kw
