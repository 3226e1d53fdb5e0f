#include "store/NativeCapabilityState.h"

#include "support/preferences/SettingsKeys.h"

namespace kw {

std::string NativeCapabilityState::status(const OptionalCapability& capability, bool calendarEnabled,
                                          const JSONValue& settings) {
  const std::string& source = capability.stateSource;
  if (source == "conversation") return "直接跟我说";
  if (source == "calendar") return calendarEnabled ? "已开" : "未开";
  if (source == settingsKey::musicListeningEnabled) {
    return settings.flag(settingsKey::musicListeningEnabled, false) ? "已开" : "未开";
  }
  if (source == "agent-relay") {
    const JSONValue* intake = settings.find(settingsKey::externalAgentActivity);
    const JSONValue relay = intake ? *intake : JSONValue();
    // Intake that is off, or not yet agreed with the backend, needs the
    // user to connect before waits can reach them.
    if (!relay.flag(settingsKey::enabled, false) || relay.flag("permissionSyncPending", false)) return "需要先接上";
    return relay.flag(settingsKey::notifyWaits, true) ? "已开" : "未开";
  }
  return "未开";
}

}  // namespace kw
