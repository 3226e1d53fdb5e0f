#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/records/ActivityOperationJournal.h"
#include "backend/records/OnboardingReceiptJournal.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendClient.h"

// The activity jobs, capture, coding-agent, calendar and model calls.
#include <cstdint>
#include <optional>

#include "backend/session/ActivityOperationReceipt.h"
#include "backend/session/CalendarSnapshotEvent.h"
#include "backend/session/NativeExternalAgentFact.h"
#include "backend/session/ScreenCaptureBatch.h"
#include "backend/session/ScreenCapturePermission.h"
#include "backend/session/ScreenCaptureReceipt.h"
#include "support/json/JSONValue.h"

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

  // Journaled activity jobs, capture uploads and permission, coding-agent
  // facts and waits, the calendar snapshot and the model configuration. Each
  // call holds what it needs, so the session may go before its task ends;
  // every failure is a BackendFailure.
  //
  // The jobs of the activity journal for this binding, each validated.
  Task<std::vector<PendingActivityOperation>> pendingActivityOperations() const;
  // Journals the job, then posts it; a job already journaled identically is
  // polled instead. A failed post leaves the job journaled.
  Task<ActivityOperationReceipt> submitActivityOperation(PendingActivityOperation operation) const;
  // Reads the job's receipt; a settled one finishes the job in the journal.
  Task<ActivityOperationReceipt> activityOperationReceipt(PendingActivityOperation operation) const;
  // Removes a journaled job without asking the backend.
  Task<void> forgetUncertainActivityOperation(PendingActivityOperation operation) const;

  Task<ScreenCaptureReceipt> submitScreenBatch(ScreenCaptureBatch batch) const;
  Task<ScreenCapturePermission> screenCapturePermission() const;
  Task<ScreenCapturePermission> setScreenCapturePermission(bool enabled, std::int64_t revision,
                                                           std::string operationId) const;
  // A 404 failure means the backend holds no batch under the id.
  Task<ScreenCaptureReceipt> screenCaptureReceipt(std::string operationId) const;

  Task<ScreenCaptureReceipt> submitExternalAgentFact(NativeExternalAgentFact fact) const;
  // Changes the intake switch, keeping the screen switch as the backend has it.
  Task<ScreenCapturePermission> setExternalAgentPermission(bool enabled, std::string operationId) const;
  Task<void> submitAgentWait(JSONValue request) const;

  // Replaces the backend's calendar snapshot with `events` (at most 2,000).
  Task<void> replaceCalendarSnapshot(std::vector<CalendarSnapshotEvent> events) const;

  Task<JSONValue> modelConfiguration(std::optional<std::string> operationId) const;
  // The provider key inside `patch` is sent in the body only: never kept,
  // logged or put in a failure.
  Task<JSONValue> configureModel(JSONValue patch, std::int64_t revision, std::string operationId) const;

 private:
  const std::shared_ptr<BackendClient> client_;
  const std::set<std::string> capabilities_;
  const std::shared_ptr<OnboardingReceiptJournal> onboardingJournal_;
  const std::shared_ptr<ActivityOperationJournal> activityJournal_;
};

}  // namespace kw
