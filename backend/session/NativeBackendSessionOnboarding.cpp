// The onboarding conversation with its journaled backend check, the
// model-sharing consent and the two onboarding questions.
#include "backend/chat/ChatWire.h"
#include "backend/session/NativeBackendRoute.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/WrittenAnswer.h"
#include "support/base/UUID.h"
#include "support/json/JSONRecordError.h"
#include "support/text/Text.h"

namespace kw {
namespace {

using Journal = std::shared_ptr<OnboardingReceiptJournal>;

std::string path(NativeBackendRoute route) { return std::string(route.path()); }

bool identity(std::string_view text) { return ChatWire::identity(text, 128); }

// Reads the answer of a write with `read`; any failure of reading becomes
// `code` with the outcome unknown: the write was sent and may have applied.
template <class R>
auto readWritten(const JSONValue& answer, const char* code, R read) {
  try {
    return read(answer);
  } catch (const BackendFailure&) {
    throw BackendFailure(code, std::nullopt, true);
  } catch (const JSONRecordError&) {
    throw BackendFailure(code, std::nullopt, true);
  }
}

// Whether the view shows exactly this check completed with its own health
// result: only then may its journal record go.
bool showsFinished(const OnboardingView& view, const PendingBackendCheck& pending) {
  const auto& check = view.backendCheck;
  return check && check->operationId == pending.operationId &&
         check->status == OnboardingView::BackendCheck::Status::completed && check->healthId && view.backendHealth &&
         *check->healthId == view.backendHealth->id;
}

bool showsSameCheck(const OnboardingView& view, const PendingBackendCheck& pending,
                    OnboardingView::BackendCheck::Status status) {
  return view.backendCheck && view.backendCheck->operationId == pending.operationId &&
         view.backendCheck->status == status;
}

Task<OnboardingView> readView(std::shared_ptr<BackendClient> client, Journal journal) {
  auto read = client->application(path(NativeBackendRoute::onboarding), {}, std::nullopt);
  JSONValue answer = co_await read;
  OnboardingView view = OnboardingView::read(answer);
  if (!journal) co_return view;
  auto lookup = journal->pendingBackendCheck(client->binding());
  std::optional<PendingBackendCheck> pending = co_await lookup;
  if (pending && showsFinished(view, *pending)) {
    auto finish = journal->finishBackendCheck(*pending);
    co_await finish;
  }
  co_return view;
}

// The backend check is started only through its journal (checkBackend);
// the public command refuses it.
enum class CheckCommand { refused, allowed };

Task<OnboardingView> sendCommand(std::shared_ptr<BackendClient> client, OnboardingAction action, std::int64_t revision,
                                 std::string operationId, CheckCommand check = CheckCommand::allowed) {
  if (check == CheckCommand::refused && action.isBackendCheck()) throw BackendFailure("onboarding_journal_required");
  if (revision < 0 || revision > maxWireInteger || !identity(operationId)) {
    throw BackendFailure("invalid_onboarding_command");
  }
  JSONValue::Object body{{"generation", client->binding().generation},
                         {"operationId", operationId},
                         {"expectedRevision", JSONValue(revision)}};
  action.addTo(body);
  auto send = client->application(path(NativeBackendRoute::onboarding), {}, JSONValue(std::move(body)));
  JSONValue answer = co_await send;
  co_return readWritten(answer, "invalid_onboarding_view", OnboardingView::read);
}

Task<OnboardingView> startCheck(std::shared_ptr<BackendClient> client, Journal journal, std::int64_t revision) {
  if (!journal) throw BackendFailure("onboarding_journal_required");
  auto lookup = journal->pendingBackendCheck(client->binding());
  std::optional<PendingBackendCheck> pending = co_await lookup;
  if (pending) {
    auto view = readView(client, journal);
    co_return co_await view;
  }
  PendingBackendCheck record = PendingBackendCheck::make(client->binding(), makeUUID(), revision);
  // The record is in the journal before the command can leave the device.
  auto save = journal->saveBackendCheck(record);
  co_await save;
  auto send = sendCommand(client, OnboardingAction{OnboardingAction::BackendCheck{}}, record.expectedRevision,
                          record.operationId);
  co_await send;
  auto view = readView(client, journal);
  co_return co_await view;
}

Task<OnboardingView> recoverCheck(std::shared_ptr<BackendClient> client, Journal journal) {
  if (journal) {
    auto lookup = journal->pendingBackendCheck(client->binding());
    std::optional<PendingBackendCheck> pending = co_await lookup;
    if (pending) {
      auto read = readView(client, journal);
      OnboardingView view = co_await read;
      // The read itself has just finished the record: there is nothing left
      // to resend, and a resend now would carry no journal record.
      if (showsFinished(view, *pending)) co_return view;
      const bool resend =
          !view.backendCheck || showsSameCheck(view, *pending, OnboardingView::BackendCheck::Status::completed);
      if (!resend) throw BackendFailure("onboarding_check_not_recoverable");
      auto send = sendCommand(client, OnboardingAction{OnboardingAction::BackendCheck{}}, pending->expectedRevision,
                              pending->operationId);
      co_await send;
    }
  }
  auto view = readView(client, journal);
  co_return co_await view;
}

Task<OnboardingView> replaceUnknownCheck(std::shared_ptr<BackendClient> client, Journal journal) {
  if (!journal) throw BackendFailure("onboarding_check_missing");
  auto lookup = journal->pendingBackendCheck(client->binding());
  std::optional<PendingBackendCheck> pending = co_await lookup;
  if (!pending) throw BackendFailure("onboarding_check_missing");
  auto read = readView(client, journal);
  OnboardingView view = co_await read;
  if (!showsSameCheck(view, *pending, OnboardingView::BackendCheck::Status::unknown)) {
    throw BackendFailure("onboarding_check_not_unknown");
  }
  auto finish = journal->finishBackendCheck(*pending);
  co_await finish;
  auto start = startCheck(client, journal, view.revision);
  co_return co_await start;
}

Task<std::optional<PendingBackendCheck>> pendingCheck(std::shared_ptr<BackendClient> client, Journal journal) {
  if (!journal) throw BackendFailure("onboarding_journal_required");
  auto lookup = journal->pendingBackendCheck(client->binding());
  co_return co_await lookup;
}

Task<bool> welcomeDisplayed(std::shared_ptr<BackendClient> client, Journal journal, std::string welcomeId) {
  if (!journal) throw BackendFailure("onboarding_journal_required");
  auto ask = journal->welcomeWasDisplayed(client->binding(), std::move(welcomeId));
  co_return co_await ask;
}

Task<void> recordWelcome(std::shared_ptr<BackendClient> client, Journal journal, std::string welcomeId) {
  if (!journal) throw BackendFailure("onboarding_journal_required");
  auto record = journal->recordWelcomeDisplayed(client->binding(), std::move(welcomeId));
  co_await record;
}

Task<ModelSharingConsent> readConsent(std::shared_ptr<BackendClient> client) {
  auto read = client->application(path(NativeBackendRoute::privacyModelSharing), {}, std::nullopt);
  JSONValue answer = co_await read;
  co_return ModelSharingConsent::read(answer);
}

Task<ModelSharingConsent> updateConsent(std::shared_ptr<BackendClient> client, bool enabled, std::int64_t revision,
                                        std::string operationId) {
  if (revision < 0 || revision > maxWireInteger || !identity(operationId)) {
    throw BackendFailure("invalid_model_consent");
  }
  JSONValue body = JSONValue::object({{"generation", client->binding().generation},
                                      {"operationId", operationId},
                                      {"expectedRevision", JSONValue(revision)},
                                      {"enabled", enabled}});
  auto send = client->application(path(NativeBackendRoute::privacyModelSharing), {}, std::move(body));
  JSONValue answer = co_await send;
  co_return readWritten(answer, "invalid_model_consent", ModelSharingConsent::read);
}

bool isLanguage(std::string_view language) { return text::isOneOf(language, {"zh-CN", "en-US", "ja-JP"}); }

Task<OnboardingOccupationView> readOccupation(std::shared_ptr<BackendClient> client) {
  auto read = client->application(path(NativeBackendRoute::onboardingOccupation), {}, std::nullopt);
  JSONValue answer = co_await read;
  co_return OnboardingOccupationView::read(answer);
}

Task<OnboardingOccupationView> answerOccupation(std::shared_ptr<BackendClient> client, std::string source,
                                                std::string language,
                                                std::optional<std::vector<std::string>> categories,
                                                std::optional<std::string> other) {
  auto invalid = [] { return BackendFailure("invalid_onboarding_occupation"); };
  if (!text::isOneOf(source, {"onboarding", "migration"}) || !isLanguage(language)) throw invalid();
  JSONValue answer;  // null: the user skipped the question
  if (categories) {
    if (categories->empty()) throw invalid();
    JSONValue::Array keys;
    bool hasOther = false;
    for (const std::string& key : *categories) {
      if (!OnboardingOccupationView::isCategory(key)) throw invalid();
      hasOther = hasOther || key == "other";
      keys.emplace_back(key);
    }
    JSONValue::Object chosen{{"categories", JSONValue(std::move(keys))}};
    if (hasOther && other && !other->empty()) chosen.emplace("other", *other);
    answer = JSONValue(std::move(chosen));
  }
  JSONValue body = JSONValue::object(
      {{"generation", client->binding().generation}, {"source", source}, {"language", language}, {"answer", answer}});
  auto send = client->application(path(NativeBackendRoute::onboardingOccupation), {}, std::move(body));
  JSONValue reply = co_await send;
  co_return readWritten(reply, "invalid_onboarding_occupation", OnboardingOccupationView::read);
}

Task<OnboardingAddressView> readAddress(std::shared_ptr<BackendClient> client) {
  auto read = client->application(path(NativeBackendRoute::onboardingAddress), {}, std::nullopt);
  JSONValue answer = co_await read;
  co_return OnboardingAddressView::read(answer);
}

Task<OnboardingAddressView> answerAddress(std::shared_ptr<BackendClient> client, std::string language,
                                          std::string value) {
  if (!isLanguage(language)) throw BackendFailure("invalid_onboarding_address");
  JSONValue body = JSONValue::object({{"generation", client->binding().generation},
                                      {"source", "onboarding"},
                                      {"language", language},
                                      {"value", value}});
  auto send = client->application(path(NativeBackendRoute::onboardingAddress), {}, std::move(body));
  JSONValue reply = co_await send;
  co_return readWritten(reply, "invalid_onboarding_address", OnboardingAddressView::read);
}

}  // namespace

Task<OnboardingView> NativeBackendSession::onboarding() const { return readView(client_, onboardingJournal_); }

Task<OnboardingView> NativeBackendSession::onboardingCommand(OnboardingAction action, std::int64_t revision,
                                                             std::string operationId) const {
  return sendCommand(client_, std::move(action), revision, std::move(operationId), CheckCommand::refused);
}

Task<bool> NativeBackendSession::welcomeWasDisplayed(std::string welcomeId) const {
  return welcomeDisplayed(client_, onboardingJournal_, std::move(welcomeId));
}

Task<void> NativeBackendSession::recordWelcomeDisplayed(std::string welcomeId) const {
  return recordWelcome(client_, onboardingJournal_, std::move(welcomeId));
}

Task<std::optional<PendingBackendCheck>> NativeBackendSession::pendingBackendCheck() const {
  return pendingCheck(client_, onboardingJournal_);
}

Task<OnboardingView> NativeBackendSession::checkBackend(std::int64_t revision) const {
  return startCheck(client_, onboardingJournal_, revision);
}

Task<OnboardingView> NativeBackendSession::recoverBackendCheck() const {
  return recoverCheck(client_, onboardingJournal_);
}

Task<OnboardingView> NativeBackendSession::startNewBackendCheckAfterUnknown() const {
  return replaceUnknownCheck(client_, onboardingJournal_);
}

Task<ModelSharingConsent> NativeBackendSession::modelSharingConsent() const { return readConsent(client_); }

Task<ModelSharingConsent> NativeBackendSession::updateModelSharingConsent(bool enabled, std::int64_t revision,
                                                                          std::string operationId) const {
  return updateConsent(client_, enabled, revision, std::move(operationId));
}

Task<OnboardingOccupationView> NativeBackendSession::onboardingOccupation() const { return readOccupation(client_); }

Task<OnboardingOccupationView> NativeBackendSession::answerOnboardingOccupation(
    std::string source, std::string language, std::optional<std::vector<std::string>> categories,
    std::optional<std::string> other) const {
  return answerOccupation(client_, std::move(source), std::move(language), std::move(categories), std::move(other));
}

Task<OnboardingAddressView> NativeBackendSession::onboardingAddress() const { return readAddress(client_); }

Task<OnboardingAddressView> NativeBackendSession::answerOnboardingAddress(std::string language,
                                                                          std::string value) const {
  return answerAddress(client_, std::move(language), std::move(value));
}

}  // namespace kw
