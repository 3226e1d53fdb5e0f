#pragma once

#include <memory>
#include <vector>

#include "app/firstrun/NativeAISharingConsentModel.h"
#include "app/firstrun/NativeOptionalCapabilitiesModel.h"
#include "app/firstrun/NativePermissionRecoveryModel.h"
#include "support/json/Published.h"

namespace kw {

class NativeCalendarImport;
class NativeStore;

// The central store as the permission guide, the optional-capabilities
// page and the AI-sharing card see it. It also relays a calendar-import
// switch flipped elsewhere, which the store itself does not announce, to
// the capabilities page. Main thread only; the store outlives it.
class NativeStoreSheets final : public NativePermissionGuideStore,
                                public NativeCapabilitiesStore,
                                public NativeAISharingConsentStore {
 public:
  explicit NativeStoreSheets(NativeStore& store);
  ~NativeStoreSheets() override;
  NativeStoreSheets(const NativeStoreSheets&) = delete;
  NativeStoreSheets& operator=(const NativeStoreSheets&) = delete;

  // The permission guide.
  NativePageCommands& pageCommands() override;
  JSONValue guideSettings() const override;

  // The optional-capabilities page.
  std::vector<OptionalCapability> optionalCapabilities() const override;
  JSONValue capabilitySettings() const override;
  bool calendarImportEnabled() const override;
  ObserverSubscription onCapabilitiesWillChange(std::function<void()> observer) override;
  NativeWorkbenchNavigation& workbenchNavigation() override;

  // The AI-sharing card.
  NativeAISharingReading aiSharingReading() const override;
  ObserverSubscription onAISharingWillChange(std::function<void()> observer) override;
  Task<void> setModelSharingConsent(bool enabled) override;
  Task<void> refreshOnboarding() override;

 private:
  void hookCalendar(const std::shared_ptr<NativeCalendarImport>& calendar);

  NativeStore& store_;
  WillChangeSignal changes_;
  std::weak_ptr<NativeCalendarImport> hooked_;
  ObserverSubscription storeSubscription_;
  ObserverSubscription calendarSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kw
