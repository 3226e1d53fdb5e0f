#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/session/OnboardingConsentRecords.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the AI-sharing card reads of the store at one moment.
struct NativeAISharingReading {
  // The backend's revisioned record; none until loaded from a connected
  // session.
  std::optional<ModelSharingConsent> consent;
  bool onboardingBusy = false;
  // The edition has the maker's hosted account, which picks the models.
  bool hasOfficial = false;
  // The edition pairs with a server of the user's own.
  bool selfHosted = false;
  JSONValue settings = JSONValue(JSONValue::Object{});
};

// The store as the AI-sharing card sees it: its reading, the signal before
// it changes, and the two onboarding operations the card runs. Neither
// operation throws: the store shows its own failures and reloads the
// record after a refused change.
class NativeAISharingConsentStore {
 public:
  virtual ~NativeAISharingConsentStore() = default;
  virtual NativeAISharingReading aiSharingReading() const = 0;
  [[nodiscard]] virtual ObserverSubscription onAISharingWillChange(std::function<void()> observer) = 0;
  // Sends the wanted value with the loaded record's revision; does nothing
  // without a loaded record or while an onboarding operation runs.
  virtual Task<void> setModelSharingConsent(bool enabled) = 0;
  virtual Task<void> refreshOnboarding() = 0;
};

// One model route: which provider and model serve an AI task.
struct NativeModelRouteRow {
  std::string task;
  // Texts in the interface language.
  std::string title;
  std::string summary;
};

// The card in which the user allows or revokes sending the text of chats,
// memories, work items and activity records to the AI service. It keeps no
// state of its own: everything is read from the store when asked. Main
// executor only; the store outlives the model.
class NativeAISharingConsentModel {
 public:
  NativeAISharingConsentModel(NativeAISharingConsentStore& store, Executor& main);
  // Ends the loading task, which belongs to the card.
  ~NativeAISharingConsentModel();
  NativeAISharingConsentModel(const NativeAISharingConsentModel&) = delete;
  NativeAISharingConsentModel& operator=(const NativeAISharingConsentModel&) = delete;

  // Consent is given only by a loaded record that is enabled.
  bool consentGiven() const;
  // "已允许" or "未允许", localized.
  std::string state() const;
  bool showsExplanation() const { return !consentGiven(); }
  // The route list shows where no hosted account picks the models.
  bool showsRoutes() const;
  // The seven tasks in display order.
  std::vector<NativeModelRouteRow> routes() const;
  // Not in a self-hosted edition, nor where the build names no page.
  bool showsPrivacyLink() const;
  std::string privacyPolicyURL() const;
  std::string buttonTitle() const;
  bool buttonDestructive() const { return consentGiven(); }
  bool buttonProminent() const { return !consentGiven(); }
  bool buttonEnabled() const;

  // The card came on screen: reload the record.
  void appear();
  // Flips the consent; an absent record asks for true (and the store then
  // does nothing).
  void pressButton();

 private:
  NativeAISharingConsentStore& store_;
  Executor& main_;
  std::optional<TaskHandle<void>> loading_;
};

}  // namespace kw
