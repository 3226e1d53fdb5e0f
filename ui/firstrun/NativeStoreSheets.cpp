#include "ui/firstrun/NativeStoreSheets.h"

#include <utility>

#include "store/NativeStore.h"

namespace kw {

NativeStoreSheets::NativeStoreSheets(NativeStore& store) : store_(store) {
  storeSubscription_ = store_.onWillChange([this] { changes_.send(); });
  hookCalendar(*store_.calendarImport);
  calendarSubscription_ = store_.calendarImport.subscribe(
      [this](const std::shared_ptr<NativeCalendarImport>& calendar) { hookCalendar(calendar); });
}

NativeStoreSheets::~NativeStoreSheets() = default;

void NativeStoreSheets::hookCalendar(const std::shared_ptr<NativeCalendarImport>& calendar) {
  // Hooked once per import, however often the store publishes it.
  if (!calendar || hooked_.lock() == calendar) return;
  hooked_ = calendar;
  // Whoever listened before keeps hearing; this relay ends with its owner.
  std::function<void()> previous = calendar->onChange;
  calendar->onChange = [previous = std::move(previous), alive = std::weak_ptr<bool>(alive_), this] {
    if (previous) previous();
    if (alive.lock()) changes_.send();
  };
}

NativePageCommands& NativeStoreSheets::pageCommands() { return store_; }

JSONValue NativeStoreSheets::guideSettings() const { return *store_.settings; }

std::vector<OptionalCapability> NativeStoreSheets::optionalCapabilities() const {
  return store_.optionalCapabilities();
}

JSONValue NativeStoreSheets::capabilitySettings() const { return *store_.settings; }

bool NativeStoreSheets::calendarImportEnabled() const {
  const std::shared_ptr<NativeCalendarImport>& calendar = *store_.calendarImport;
  return calendar && calendar->enabled();
}

ObserverSubscription NativeStoreSheets::onCapabilitiesWillChange(std::function<void()> observer) {
  return changes_.subscribe(std::move(observer));
}

NativeWorkbenchNavigation& NativeStoreSheets::workbenchNavigation() { return store_.navigation; }

NativeAISharingReading NativeStoreSheets::aiSharingReading() const {
  NativeAISharingReading reading;
  reading.consent = *store_.modelSharingConsent;
  reading.onboardingBusy = *store_.onboardingBusy;
  const NativeSettingsReading settings = store_.settingsReading();
  reading.hasOfficial = settings.hasOfficial;
  reading.settings = settings.settings;
  reading.selfHosted = store_.firstRunReading().selfHostedEdition;
  return reading;
}

ObserverSubscription NativeStoreSheets::onAISharingWillChange(std::function<void()> observer) {
  return store_.onWillChange(std::move(observer));
}

Task<void> NativeStoreSheets::setModelSharingConsent(bool enabled) { return store_.setModelSharingConsent(enabled); }

Task<void> NativeStoreSheets::refreshOnboarding() { return store_.refreshOnboarding(); }

}  // namespace kw
