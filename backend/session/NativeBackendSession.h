#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/records/ActivityOperationJournal.h"
#include "backend/records/OnboardingReceiptJournal.h"
#include "backend/session/BackendProfileExport.h"
#include "backend/session/BackendWebhookTask.h"
#include "backend/session/OnboardingConsentRecords.h"
#include "backend/session/OnboardingView.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendClient.h"

namespace kw {

// The one object through which the program reaches the backend's domain
// routes for one binding. It is made after a successful session handshake
// and never changes: a new connection makes a new session.
class NativeBackendSession {
 public:
  // The capability list is kept as a set: duplicates collapse.
  NativeBackendSession(std::shared_ptr<BackendClient> client, const std::vector<std::string>& capabilities,
                       std::shared_ptr<OnboardingReceiptJournal> onboardingJournal,
                       std::shared_ptr<ActivityOperationJournal> activity);

  const std::shared_ptr<BackendClient>& client() const noexcept { return client_; }
  BackendBinding binding() const { return client_->binding(); }
  const std::set<std::string>& capabilities() const noexcept { return capabilities_; }
  const std::shared_ptr<OnboardingReceiptJournal>& onboardingJournal() const noexcept { return onboardingJournal_; }
  const std::shared_ptr<ActivityOperationJournal>& activityJournal() const noexcept { return activityJournal_; }

  // Webhook policy and delivery tasks, onboarding with its journaled backend
  // check, model-sharing consent, the onboarding questions, profile export.
  // Every operation keeps nothing between calls; arguments that break their
  // rule fail before anything is sent, and once a write was answered every
  // failed check of its answer carries outcomeUnknown.

  // The policy view {"generation", "revision", "policy" (null or a policy)}.
  Task<JSONValue> webhookPolicy() const;
  // "invalid_domain_response" for a wrong member set, else
  // "invalid_webhook_policy".
  static void validateWebhookPolicy(const JSONValue& policy);
  // The receipt, confirming exactly `policy` at revision + 1.
  Task<JSONValue> configureWebhook(JSONValue policy, std::int64_t revision, std::string operationId) const;
  Task<std::vector<BackendWebhookTask>> webhookDeliveries() const;
  Task<BackendWebhookTask> webhookDelivery(std::string taskId) const;
  Task<BackendWebhookTask> testWebhook(std::string operationId) const;
  Task<BackendWebhookTask> startWebhook(std::string taskId, std::string attemptId) const;
  Task<BackendWebhookTask> completeWebhook(std::string taskId, std::string attemptId, JSONValue result) const;

  // Reading the view also removes the journaled backend check once the view
  // shows it completed with its health result.
  Task<OnboardingView> onboarding() const;
  // Every action but the backend check, which only checkBackend starts.
  Task<OnboardingView> onboardingCommand(OnboardingAction action, std::int64_t revision, std::string operationId) const;
  Task<bool> welcomeWasDisplayed(std::string welcomeId) const;
  Task<void> recordWelcomeDisplayed(std::string welcomeId) const;
  Task<std::optional<PendingBackendCheck>> pendingBackendCheck() const;
  // Journals a new check before its command leaves, unless one is pending.
  Task<OnboardingView> checkBackend(std::int64_t revision) const;
  // Resends the pending check under its journaled id and revision when safe.
  Task<OnboardingView> recoverBackendCheck() const;
  // Replaces a pending check whose outcome the backend reports as unknown.
  Task<OnboardingView> startNewBackendCheckAfterUnknown() const;

  Task<ModelSharingConsent> modelSharingConsent() const;
  Task<ModelSharingConsent> updateModelSharingConsent(bool enabled, std::int64_t revision,
                                                      std::string operationId) const;
  Task<OnboardingOccupationView> onboardingOccupation() const;
  // No categories: the user skipped the question.
  Task<OnboardingOccupationView> answerOnboardingOccupation(std::string source, std::string language,
                                                            std::optional<std::vector<std::string>> categories,
                                                            std::optional<std::string> other) const;
  Task<OnboardingAddressView> onboardingAddress() const;
  Task<OnboardingAddressView> answerOnboardingAddress(std::string language, std::string value) const;

  Task<BackendProfileExport> beginProfileExport(std::string exportId) const;
  Task<BackendProfileExport> profileExportStatus(std::string exportId) const;
  // The source fingerprint is not sent; the page must answer for it.
  Task<BackendProfileExportRows> profileExportRows(std::string exportId, std::string sourceFingerprint,
                                                   std::int64_t index) const;

 private:
  const std::shared_ptr<BackendClient> client_;
  const std::set<std::string> capabilities_;
  const std::shared_ptr<OnboardingReceiptJournal> onboardingJournal_;
  const std::shared_ptr<ActivityOperationJournal> activityJournal_;
};

}  // namespace kw
