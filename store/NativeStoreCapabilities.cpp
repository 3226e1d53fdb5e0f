#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backend/session/NativeBackendSession.h"
#include "services/NativeObservability.h"
#include "store/NativeStore.h"
#include "support/documents/ClientData.h"
#include "support/preferences/SettingsKeys.h"

// Optional capabilities: which of the catalogue's features this device
// offers, whether each is on, and how to switch one on.

namespace kw {

namespace {

// The catalogue's rows are written for the desktop platforms; this program
// is the desktop edition and reads the desktop rows.
constexpr const char* kDesktopPlatform = "macos";

bool sandboxedEdition(const std::optional<std::string>& distribution) {
  const auto facts = NativeObservability::registryEditions()(distribution.value_or("local"));
  return facts && facts->sandboxed;
}

bool member(const JSONValue& settings, std::string_view outer, std::string_view inner) {
  const JSONValue* object = settings.find(outer);
  return object && object->flag(inner, false);
}

}  // namespace

std::vector<OptionalCapability> NativeStore::optionalCapabilities() const {
  KW_CHECK_SEQUENCE(sequence_);
  const std::set<std::string> granted = backendSession ? backendSession->capabilities() : std::set<std::string>{};
  std::vector<OptionalCapability> offered = ClientData::optionalCapabilities().available(kDesktopPlatform, granted);
  // A sandboxed edition cannot reach the agents' hook files.
  if (sandboxedEdition(environment_.distribution)) {
    std::erase_if(offered, [](const OptionalCapability& item) { return item.id == "agent-relay"; });
  }
  return offered;
}

bool NativeStore::capabilityIsEnabled(const std::string& id) const {
  KW_CHECK_SEQUENCE(sequence_);
  if (id == "recording") return member(*settings, settingsKey::debug, settingsKey::activitySamplingEnabled);
  if (id == "calendar") return *calendarImport && (*calendarImport)->enabled();
  if (id == "music") return settings->flag(settingsKey::musicListeningEnabled, false);
  return false;
}

Task<void> NativeStore::enableOptionalCapability(std::string id) {
  KW_CHECK_SEQUENCE(sequence_);
  if (id == "recording") {
    // Recording is never switched on from here: the user turns it on where
    // the settings explain what it records.
    for (const OptionalCapability& offer : ClientData::optionalCapabilities().offers) {
      if (offer.id == id) {
        openOptionalCapabilitySettings(offer);
        co_return;
      }
    }
  }
  const std::vector<OptionalCapability> offered = optionalCapabilities();
  const bool known =
      std::any_of(offered.begin(), offered.end(), [&](const OptionalCapability& item) { return item.id == id; });
  if (!known) co_return;
  if (id == "calendar") {
    // Held for the wait: the store may replace its controller meanwhile.
    if (std::shared_ptr<NativeCalendarImport> calendar = *calendarImport) co_await calendar->setEnabled(true);
  } else if (id == "music") {
    Params patch;
    patch.emplace(settingsKey::musicListeningEnabled, JSONValue(true));
    co_await patchSettings(std::move(patch));
  }
}

void NativeStore::openOptionalCapabilitySettings(const OptionalCapability& capability) {
  KW_CHECK_SEQUENCE(sequence_);
  navigation.openSettingsTarget(capability.settingsTarget.pane, capability.settingsTarget.focus);
}

}  // namespace kw
