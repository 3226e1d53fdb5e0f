#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/domainwire/BackendArtifactPart.h"
#include "backend/records/ActivityOperationJournal.h"
#include "backend/records/BackendDeviceReadTask.h"
#include "backend/records/OnboardingReceiptJournal.h"
#include "backend/session/BackendDelivery.h"
#include "backend/session/NativeActivityEdit.h"
#include "backend/session/BackendProfileExport.h"
#include "backend/session/BackendWebhookTask.h"
#include "backend/session/NativePresenceUpdate.h"
#include "backend/session/OnboardingConsentRecords.h"
#include "backend/session/OnboardingView.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendClient.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"
#include "support/music/NativeMusicTrack.h"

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

  // Every operation checks its input before anything is sent (a bad input
  // fails with the operation's own code, outcome known), sends one route
  // through the client and returns the answer only once its rule accepted
  // it. An operation's task holds the client, not the session: the session
  // may go while a call is in flight.

  // Settings and character.
  Task<JSONValue> settings() const;
  // A patch passes its rule before it is sent; the answer is the whole
  // updated document. A refused answer ends with the rule's code (or
  // "invalid_domain_receipt"), outcome unknown: the patch may have applied.
  Task<JSONValue> updateSettings(JSONValue patch, std::int64_t revision, std::string operationId) const;
  Task<JSONValue> character() const;
  Task<JSONValue> updateCharacter(JSONValue patch, std::int64_t revision, std::string operationId) const;
  // One page of chat sessions: limit 1 to 100, cursor a paging identifier.
  Task<JSONValue> conversations(std::int64_t limit, std::optional<std::string> cursor) const;

  // Memory and history. The memory calls need "memory.v2"; a missing
  // capability and a bad operation id both end with "memory_v2_unavailable".
  Task<JSONValue> clearMemory(std::string operationId) const;
  Task<JSONValue> forgetMemory(std::string itemId, std::string operationId) const;
  Task<JSONValue> undoMemory(std::string undoToken, std::string itemId, std::string operationId) const;
  // `query` holds any of "limit", "cursor", "fromDay", "toDay", "undated";
  // the items go out sorted by name after "generation".
  Task<JSONValue> historyEntries(JSONValue::Object query) const;
  // The entry (an object) or null.
  Task<JSONValue> historyEntry(std::string id) const;
  // "create", "update" or "delete"; returns the answer's "result".
  Task<JSONValue> historyOperation(std::string action, JSONValue input) const;

  // Activity queries and corrections.
  Task<JSONValue> activityNow(std::optional<std::int64_t> within) const;
  Task<JSONValue> activityWorklineCatalog(std::int64_t limit, std::optional<std::string> cursor) const;
  Task<JSONValue> activityTimeline(std::optional<std::int64_t> from, std::optional<std::int64_t> to, std::int64_t limit,
                                   std::optional<std::string> sourceDeviceId, std::optional<std::string> cursor) const;
  // The answer's "detail", or null.
  Task<JSONValue> activityDetail(std::string id) const;
  Task<JSONValue> activityWorklines(std::string range, std::optional<std::string> sourceDeviceId) const;
  Task<JSONValue> activityMatters(std::string range, std::optional<std::string> sourceDeviceId) const;
  Task<JSONValue> activityRecap(std::optional<std::string> range, std::optional<std::string> logicalDay) const;
  Task<JSONValue> activityMatterDays(std::int64_t limit, std::optional<std::string> cursor) const;
  Task<JSONValue> relationship(std::int64_t limit, std::optional<std::string> cursor, std::int64_t days) const;
  Task<JSONValue> characterHistory(std::int64_t limit, std::optional<std::string> cursor) const;
  // A correction or its undo whose receipt fails any check ends with
  // "invalid_activity_receipt", outcome unknown: ask activityReceipt.
  Task<JSONValue> editActivity(NativeActivityEdit edit, std::int64_t revision, std::string operationId) const;
  Task<JSONValue> undoActivityCorrection(std::string token, std::int64_t revision, std::string operationId) const;
  Task<JSONValue> activityReceipt(std::string operationId) const;
  // The day ("day") or week ("week") review around `day`.
  Task<JSONValue> review(std::string period, std::string day) const;

  // Artifacts: the descriptor (no part) or one part of 131,072 bytes.
  Task<BackendArtifactPart> artifact(std::string id, std::optional<std::int64_t> part) const;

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

  // Music: the user's permission, and the track listened to now (none: the
  // listening ended). Each answer must be a valid music view that shows
  // what was sent; a valid view that does not ends with
  // "invalid_music_receipt", outcome unknown.
  Task<void> setMusicPermission(bool enabled) const;
  Task<void> reportMusic(std::optional<NativeMusicTrack> track) const;

  // Touch, device reads and presence. Inputs are checked before anything is
  // sent; once a write was answered, every failed check of its answer
  // carries outcomeUnknown.
  //
  // The user summoned the character or moved it (`destination` {"kind":
  // "corner" or "edge", "side"} or {"kind": "other_display" or "center"});
  // the receipt's status. "enqueued": a reaction waits among the deliveries.
  Task<std::string> touchSummon(std::string operationId) const;
  Task<std::string> touchMoved(std::string operationId, JSONValue destination) const;
  // The page reads queued for this device (at most 16), in the backend's
  // order; a fetch with any bad task gives none.
  Task<std::vector<BackendDeviceReadTask>> deviceReads() const;
  // {"status": "complete", "finalUrl", "html"} or {"status": "failed",
  // "code"}: "invalid_domain_response" for another member set, else
  // "invalid_device_read_result".
  static void validateDeviceReadOutcome(const JSONValue& outcome);
  // Ends when the backend has saved the outcome.
  Task<void> completeDeviceRead(BackendDeviceReadTask task, JSONValue outcome) const;
  // The presence view, checked.
  Task<JSONValue> presence() const;
  // Reports the device's state; each update goes out under a new operation
  // id. The answer is the checked view.
  Task<JSONValue> updatePresence(NativePresenceUpdate update) const;

  // Ambient deliveries, capability offers, activity comments and the
  // character feed. A bad argument fails before anything is sent, outcome
  // known; once a write was answered, every failed check of its answer
  // carries outcomeUnknown, a wrong member set included.
  //
  // The queued deliveries in page order. An item that does not read is left
  // out and its reason handed to `skipped` (called on the task, before the
  // page returns, never kept); a page holding another generation's delivery
  // or one delivery twice fails whole with "binding_mismatch".
  Task<std::vector<BackendDelivery>> deliveries(std::function<void(std::string reason)> skipped) const;
  // Takes a claim on a playback delivery, or with `releasing` gives that
  // claim back. A claim whose lease is over by the wall clock when its
  // receipt arrives ends with "claim_lost".
  Task<BackendDeliveryClaim> claimDelivery(std::string id, std::string operationId,
                                           std::optional<std::string> releasing) const;
  // Acknowledges one stage of a delivery; returns the receipt's status.
  Task<std::string> acknowledgeDelivery(std::string id, std::string stage, std::string outcome, std::string operationId,
                                        std::optional<std::string> claimId) const;
  Task<void> cancelDelivery(std::string candidateId, std::string operationId) const;
  // Sends the user's answer to an offer. Without "capability-offers" it
  // sends nothing and succeeds, whatever the offer.
  Task<void> answerCapabilityOffer(BackendCapabilityOffer offer, bool accepted) const;
  // With a batch id, asks for the comment on that batch; without, reads the
  // receipt of the earlier request of `operationId`. Returns the checked
  // receipt ("queued", "running", "completed" with its "result", "failed"
  // or "unknown" with its "error").
  Task<JSONValue> activityComment(std::string operationId, std::optional<std::string> batchId) const;
  // The feed needs "character.feed" ("character_feed_unavailable" without
  // it, nothing sent). The read and the read mark return the feed, the
  // reply the updated post.
  Task<JSONValue> characterFeed() const;
  // `text` is trimmed of white space and line ends and must keep 1 to 280
  // UTF-16 units.
  Task<JSONValue> replyCharacterFeed(std::string postId, std::string text) const;
  // `seenAt`: whole milliseconds since 1970, up to 2^53 - 1.
  Task<JSONValue> markCharacterFeedSeen(double seenAt) const;

 private:
  const std::shared_ptr<BackendClient> client_;
  const std::set<std::string> capabilities_;
  const std::shared_ptr<OnboardingReceiptJournal> onboardingJournal_;
  const std::shared_ptr<ActivityOperationJournal> activityJournal_;
};

}  // namespace kw
