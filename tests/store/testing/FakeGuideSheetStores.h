#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/firstrun/NativeAISharingConsentModel.h"
#include "app/firstrun/NativeOptionalCapabilitiesModel.h"
#include "support/async/Sleep.h"
#include "support/documents/ClientData.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the AI-sharing card and the capabilities page see it: a
// consent record the test sets, a consent change that takes 100 ms of
// virtual time and then publishes the record with the next revision, the
// calendar and music capabilities offered with empty settings, and one log
// of what was asked. The page navigates with `navigation`, or with the
// navigation `external` names (a settings window's own).
struct FakeGuideSheetStores final : NativeAISharingConsentStore, NativeCapabilitiesStore {
  NativeAISharingReading reading;
  std::vector<std::string> log;
  NativeWorkbenchNavigation navigation;
  NativeWorkbenchNavigation* external = nullptr;
  WillChangeSignal willChange;

  NativeAISharingReading aiSharingReading() const override { return reading; }
  ObserverSubscription onAISharingWillChange(std::function<void()> observer) override {
    return willChange.subscribe(std::move(observer));
  }
  Task<void> setModelSharingConsent(bool enabled) override {
    log.push_back(std::string("consent ") + (enabled ? "true" : "false") + " at revision " +
                  std::to_string(reading.consent->revision));
    co_await sleep(std::chrono::milliseconds(100));
    willChange.send();
    reading.consent->enabled = enabled;
    ++reading.consent->revision;
  }
  Task<void> refreshOnboarding() override {
    log.push_back("refresh onboarding");
    co_return;
  }
  std::vector<OptionalCapability> optionalCapabilities() const override {
    return ClientData::optionalCapabilities().available("macos", {"user-schedule.eventkit", "music.listening"});
  }
  JSONValue capabilitySettings() const override { return JSONValue(JSONValue::Object{}); }
  bool calendarImportEnabled() const override { return false; }
  ObserverSubscription onCapabilitiesWillChange(std::function<void()> observer) override {
    return willChange.subscribe(std::move(observer));
  }
  NativeWorkbenchNavigation& workbenchNavigation() override { return external ? *external : navigation; }
};

}  // namespace kw::testing
