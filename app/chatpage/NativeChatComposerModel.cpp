#include "app/chatpage/NativeChatComposerModel.h"

#include <exception>
#include <utility>

#include "app/chatpage/NativeChatPageModel.h"
#include "app/design/BrannockPerform.h"
#include "support/async/Spawn.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::string_view sharingNotAuthorized = "model_sharing_not_authorized";

// The send's second half. It outlives the composer when the page goes away
// during the send: the store still gets its draft back, the page's pending
// message only while the composer (and with it the page) is alive.
Task<void> sendComposed(NativeChatComposerStore& store, NativeChatPageModel& page, LivenessToken composerAlive,
                        std::int64_t generation, std::string text, std::string draft,
                        std::optional<NativeChatReference> reference) {
  // Composed for a data source that has gone: it belongs to nobody now.
  if (store.chatComposerReading().dataGeneration != generation) co_return;
  bool ok = false;
  try {
    auto sending = store.sendComposerChat(text);
    ok = co_await sending;
  } catch (...) {
    // Not sent: give the user's text back like any refused send.
  }
  if (ok) co_return;
  const NativeChatComposerReading now = store.chatComposerReading();
  // The store emptied everything for the new data source; nothing of the
  // old one goes back.
  if (now.dataGeneration != generation) co_return;
  // What the user typed or attached meanwhile wins. The draft counts as
  // taken even when it holds only blanks.
  if (now.chatDraft.empty()) store.setChatDraft(std::move(draft));
  if (!now.chatReference && reference) store.setChatReference(std::move(reference));
  if (composerAlive) page.composerSendRefused(text);
}

}  // namespace

NativeChatComposerModel::NativeChatComposerModel(NativeChatComposerStore& store, NativeChatPageModel& page,
                                                 Executor& main)
    : store_(store), page_(page), main_(main) {
  storeSubscription_ = store_.onChatComposerWillChange([this] { storeWillChange(); });
}

NativeChatComposerModel::~NativeChatComposerModel() { liveness_.invalidate(); }

// --- What the composer shows ---

std::string NativeChatComposerModel::draft() const { return reading().chatDraft; }

bool NativeChatComposerModel::needsSharingConsent(const NativeChatComposerReading& reading) {
  return reading.isConnected && reading.modelSharingConsent && !reading.modelSharingConsent->enabled;
}

bool NativeChatComposerModel::needsSharingConsent() const { return needsSharingConsent(reading()); }

bool NativeChatComposerModel::showsPrivacyLink() const { return !reading().selfHostedEdition; }

bool NativeChatComposerModel::canAgreeToSharing() const { return !agreeing_ && !reading().onboardingBusy; }

std::optional<NativeChatFailurePresentation> NativeChatComposerModel::failureLine() const {
  const NativeChatComposerReading now = reading();
  if (!now.chatFailureCode) return std::nullopt;
  if (needsSharingConsent(now) && *now.chatFailureCode == sharingNotAuthorized) return std::nullopt;
  return nativeChatFailurePresentation(*now.chatFailureCode);
}

std::optional<NativeChatReference> NativeChatComposerModel::shownReference() const {
  NativeChatComposerReading now = reading();
  if (!now.chatReference || now.chatReference->generation != now.dataGeneration) return std::nullopt;
  return std::move(now.chatReference);
}

NativeChatTrailingButton NativeChatComposerModel::trailingButton() const {
  const NativeChatComposerReading now = reading();
  return nativeChatTrailingButton(now.chatDraft, now.isBusy);
}

NativeComposerTrailingState NativeChatComposerModel::trailingState() const {
  const NativeChatComposerReading now = reading();
  switch (nativeChatTrailingButton(now.chatDraft, now.isBusy)) {
    case NativeChatTrailingButton::stop:
      return NativeComposerTrailingState::stop;
    case NativeChatTrailingButton::send:
      return NativeComposerTrailingState::send;
    case NativeChatTrailingButton::microphone:
      break;
  }
  return now.recording ? NativeComposerTrailingState::recording : NativeComposerTrailingState::microphone;
}

bool NativeChatComposerModel::trailingButtonEnabled() const {
  const NativeChatComposerReading now = reading();
  if (nativeChatTrailingButton(now.chatDraft, now.isBusy) != NativeChatTrailingButton::send) return true;
  return now.isConnected && !needsSharingConsent(now);
}

bool NativeChatComposerModel::sendAnchorVisible() const {
  const NativeChatComposerReading now = reading();
  return now.brannockVisible && nativeChatTrailingButton(now.chatDraft, now.isBusy) == NativeChatTrailingButton::send;
}

// --- Actions ---

void NativeChatComposerModel::setDraft(std::string draft) { store_.setChatDraft(std::move(draft)); }

void NativeChatComposerModel::send() {
  const NativeChatComposerReading now = reading();
  const std::string& draft = now.chatDraft;
  // Return reaches here even with the window hidden or the button disabled.
  if (!now.brannockVisible) return;
  if (text::trimWhitespacesAndNewlines(draft).empty()) return;
  if (now.isBusy) return;
  std::string text;
  try {
    text = store_.composerChatText(draft);
  } catch (const std::exception& error) {
    // An expired reference or a text over the limit: the message is the
    // user's to read; draft and reference stay for the user to fix.
    store_.pageCommands().showError(std::current_exception(), "send");
    store_.setChatFailureCode(std::string(error.what()));
    return;
  }
  const std::int64_t generation = now.dataGeneration;
  std::optional<NativeChatReference> reference = now.chatReference;
  store_.composerSendStarted();
  store_.setChatDraft("");
  store_.setChatReference(std::nullopt);
  page_.composerDidSend(text);
  spawn(main_, sendComposed(store_, page_, liveness_.token(), generation, text, draft, std::move(reference)));
}

void NativeChatComposerModel::cancel() { spawn(main_, store_.cancelChat()); }

void NativeChatComposerModel::toggleRecording() {
  // The state at the press decides: a second quick press sends whatever
  // matches the recording as it is by then.
  const bool recording = reading().recording;
  spawn(main_, brannockPerform(store_.pageCommands(), recording ? "voice.record.stop" : "voice.record.start", {},
                               false));
}

void NativeChatComposerModel::pressTrailingButton() {
  if (!trailingButtonEnabled()) return;
  switch (trailingState()) {
    case NativeComposerTrailingState::send:
      send();
      return;
    case NativeComposerTrailingState::stop:
      cancel();
      return;
    case NativeComposerTrailingState::microphone:
    case NativeComposerTrailingState::recording:
      toggleRecording();
      return;
  }
}

void NativeChatComposerModel::agreeToSharing() {
  if (!canAgreeToSharing()) return;
  agreeing_ = true;
  changed();
  spawn(main_, agree());
}

Task<void> NativeChatComposerModel::agree() {
  auto alive = liveness_.token();
  auto update = store_.setModelSharingConsent(true);
  try {
    co_await update;
  } catch (...) {
    // The store reports its own failures; only a cancellation gets here.
  }
  if (!alive) co_return;
  agreeing_ = false;
  changed();
}

void NativeChatComposerModel::removeReference() { store_.setChatReference(std::nullopt); }

void NativeChatComposerModel::openFailureSettings() {
  const std::optional<NativeChatFailurePresentation> line = failureLine();
  if (line && line->settingsRow) store_.openSettings(*line->settingsRow);
}

// --- Change notices ---

void NativeChatComposerModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    changed();
  });
}

void NativeChatComposerModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
