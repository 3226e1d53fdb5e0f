// The device's presence: what it shows and whether the user is there, and
// the backend's view of the account's devices and of the character.
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"
#include "support/base/UUID.h"
#include "support/text/Text.h"

namespace kw {

namespace {

using Route = NativeBackendRoute;

void rule(bool accepted) {
  if (!accepted) throw BackendFailure("invalid_presence");
}

bool isSurfaceRole(const JSONValue* value) { return session::isOneOf(value, {"pet", "workspace", "stage"}); }

bool isIdentifier(const JSONValue* value) {
  return value && value->string() && NativeDomainWire::isIdentifier(*value->string(), 128);
}

bool isNullOrIdentifier(const JSONValue* value) { return value && (value->isNull() || isIdentifier(value)); }

bool isCount(const JSONValue* value) { return value && NativeDomainWire::isCount(*value); }

// The view both presence routes answer with: member sets first
// ("invalid_domain_response"), then each value ("invalid_presence").
void presenceView(const JSONValue& view, const std::string& generation) {
  const JSONValue* userPresence = view.find("userPresence");
  const bool reportsUser = userPresence && userPresence->isString();
  if (reportsUser) {
    NativeDomainWire::exact(
        view, {"generation", "revision", "surfaceRole", "visible", "available", "userPresence", "idleThresholdSec"},
        {"brannockPresence", "reaction"});
  } else {
    NativeDomainWire::exact(view, {"generation", "revision", "surfaceRole", "visible", "available"},
                            {"brannockPresence", "reaction"});
  }
  rule(isCount(view.find("revision")) && isSurfaceRole(view.find("surfaceRole")) && view.find("visible")->isBool() &&
       view.find("available")->isBool());
  if (const JSONValue* reaction = view.find("reaction")) {
    NativeDomainWire::exact(*reaction, {"id", "kind", "at"});
    const std::string* id = reaction->find("id")->string();
    rule(id && !id->empty() &&
         session::isOneOf(reaction->find("kind"), {"greet_back", "look_away", "soften", "proud"}) &&
         isCount(reaction->find("at")));
  }
  if (const JSONValue* character = view.find("brannockPresence")) {
    NativeDomainWire::exact(*character, {"deviceId", "generation", "since"}, {"surfaceRole", "stageFor", "label"});
    rule(session::isText(character->find("generation"), generation) && isCount(character->find("since")) &&
         isNullOrIdentifier(character->find("deviceId")));
    const JSONValue* role = character->find("surfaceRole");
    const JSONValue* stageFor = character->find("stageFor");
    const JSONValue* label = character->find("label");
    rule(!role || isSurfaceRole(role));
    rule(!stageFor || isNullOrIdentifier(stageFor));
    if (label) {
      const std::string* text = label->string();
      rule(text && !text->empty() && text::utf16Length(*text) <= 80);
    }
  }
  if (reportsUser) {
    const JSONValue& threshold = *view.find("idleThresholdSec");
    rule(session::isOneOf(userPresence, {"active", "away", "not_running"}) && NativeDomainWire::isCount(threshold) &&
         *threshold.number() >= 1);
  }
}

Task<JSONValue> readPresence(std::shared_ptr<BackendClient> client) {
  const std::string generation = client->binding().generation;
  auto call = session::read(*client, Route::presence);
  JSONValue view = co_await call;
  presenceView(view, generation);
  co_return view;
}

Task<JSONValue> sendPresence(std::shared_ptr<BackendClient> client, NativePresenceUpdate update) {
  // A revision past 2^53 - 1 could not travel exactly as a JSON number.
  rule(session::within(update.revision, 0, session::kLargestCount));
  rule(update.surfaceRole == "pet" || update.surfaceRole == "workspace");
  rule(std::isfinite(update.systemIdleSec) && update.systemIdleSec >= 0);
  const std::string generation = client->binding().generation;
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("operationId", makeUUID());
  body.emplace("expectedRevision", JSONValue(update.revision));
  body.emplace("surfaceRole", update.surfaceRole);
  body.emplace("visible", update.visible);
  body.emplace("available", update.available);
  body.emplace("systemIdleSec", JSONValue(update.systemIdleSec));
  body.emplace("deviceCapabilities",
               update.browserReadAvailable ? JSONValue::array({"browser.read"}) : JSONValue(JSONValue::Array{}));
  if (update.deviceBlocked) body.emplace("deviceBlocked", *update.deviceBlocked);
  if (update.explicitAt) {
    const double at = *update.explicitAt;
    rule(std::isfinite(at) && at >= 0 && at <= static_cast<double>(session::kLargestCount) && std::floor(at) == at);
    body.emplace("explicitAt", JSONValue(static_cast<std::int64_t>(at)));
  }
  auto call = session::write(*client, Route::presence, JSONValue(std::move(body)));
  JSONValue view = co_await call;
  // The update was answered: a view that fails its check leaves open
  // whether the backend recorded it.
  session::checkReceipt([&] { presenceView(view, generation); });
  co_return view;
}

}  // namespace

Task<JSONValue> NativeBackendSession::presence() const { return readPresence(client_); }

Task<JSONValue> NativeBackendSession::updatePresence(NativePresenceUpdate update) const {
  return sendPresence(client_, std::move(update));
}

}  // namespace kw
