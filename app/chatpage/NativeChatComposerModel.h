#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/chatpage/NativeChatFailurePresentation.h"
#include "app/chatpage/NativeChatTimeline.h"
#include "store/NativeChatComposerStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"

namespace kw {

class NativeChatPageModel;

// The trailing button's four looks: the choice between microphone, send and
// stop, with the microphone split by whether a recording runs.
enum class NativeComposerTrailingState { microphone, recording, send, stop };

// The chat composer's rules, without a window: the consent prompt, the
// failure line, the reference card, the trailing button, and the send,
// cancel, agree and push-to-talk actions. It keeps no copy of the draft or
// the reference: both live in the store, and every value is read from the
// store when asked, so the view shows whatever the store holds now.
//
// A send clears the draft and the reference at once and shows the message
// as pending on the page; its task sends only while the data source is the
// one it was composed for and, when the store refuses the turn, puts back
// only what the user has not replaced meanwhile.
//
// `onChanged` observers hear, one turn of the main executor after the store
// announces a change (once for all changes of a turn), that anything here
// may have changed, and at once when the model's own state changes.
//
// Main executor only. The store, the page model and the executor outlive
// the model; a task that outlives the model touches only the store.
class NativeChatComposerModel {
 public:
  NativeChatComposerModel(NativeChatComposerStore& store, NativeChatPageModel& page, Executor& main);
  ~NativeChatComposerModel();
  NativeChatComposerModel(const NativeChatComposerModel&) = delete;
  NativeChatComposerModel& operator=(const NativeChatComposerModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // --- What the composer shows ---
  std::string draft() const;
  // Connected, with a consent record that is not enabled.
  bool needsSharingConsent() const;
  // The consent prompt links the privacy policy unless the edition is
  // self-hosted.
  bool showsPrivacyLink() const;
  // The agree button takes a press: no consent or onboarding step runs.
  bool canAgreeToSharing() const;
  // The failure line: none without a failure, and none for a missing
  // sharing consent while the consent prompt stands for it.
  std::optional<NativeChatFailurePresentation> failureLine() const;
  // The attached reference, while it belongs to the current data.
  std::optional<NativeChatReference> shownReference() const;
  NativeChatTrailingButton trailingButton() const;
  NativeComposerTrailingState trailingState() const;
  // Only the send button is ever disabled: while disconnected or while the
  // sharing consent is missing. Return still sends.
  bool trailingButtonEnabled() const;
  // The send anchor publishes the button's frame: the chat page is in
  // front and the button is the send button.
  bool sendAnchorVisible() const;

  // --- Actions ---
  // The text field's edit.
  void setDraft(std::string draft);
  // The send button and the Return key.
  void send();
  // The stop button: cancels the running reply; draft and reference stay.
  void cancel();
  // The microphone button: stops the recording when one runs at the press,
  // else starts one. Failures show through the store's error display.
  void toggleRecording();
  // The trailing button's action for its current state; nothing while it
  // is disabled.
  void pressTrailingButton();
  // The consent prompt's agree button; a press while an update runs does
  // nothing.
  void agreeToSharing();
  // The reference card's close button.
  void removeReference();
  // The failure line's settings button: opens the row it names.
  void openFailureSettings();

 private:
  NativeChatComposerReading reading() const { return store_.chatComposerReading(); }
  static bool needsSharingConsent(const NativeChatComposerReading& reading);
  Task<void> agree();
  void storeWillChange();
  void changed();

  NativeChatComposerStore& store_;
  NativeChatPageModel& page_;
  Executor& main_;
  bool agreeing_ = false;
  bool syncPosted_ = false;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  Liveness liveness_;
};

}  // namespace kw
