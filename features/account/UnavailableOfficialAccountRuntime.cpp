#include <utility>

#include "features/account/OfficialAccountRuntime.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

NativeError unavailable() {
  return NativeError(L(UnavailableOfficialAccountRuntime::unavailableText),
                     std::string(UnavailableOfficialAccountRuntime::unavailableCode));
}

}  // namespace

JSONValue UnavailableOfficialAccountRuntime::signedOut() {
  return JSONValue::object({{"session", "signedOut"}, {"stale", false}});
}

void UnavailableOfficialAccountRuntime::publishSignedOut() const {
  if (observer_) observer_(signedOut());
}

Task<void> UnavailableOfficialAccountRuntime::send(std::string message, JSONValue::Object) {
  // Signing out of no account leaves what the user asked for: signed out.
  if (message != signOut) throw unavailable();
  publishSignedOut();
  co_return;
}

Task<void> UnavailableOfficialAccountRuntime::signInWithSteam(std::shared_ptr<NativeSteamProviding>) {
  throw unavailable();
  co_return;
}

void UnavailableOfficialAccountRuntime::stop() { publishSignedOut(); }

}  // namespace kw
