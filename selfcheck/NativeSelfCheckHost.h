#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "character/render/NativePetGeometry.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativePetRendering;

// The running program as the self-check runs see it: the character
// renderer, the store, the speech output, the device host and the few facts
// and acts of the windows that the runs look at. The program implements it
// over its real windows; tests implement it over fakes. Everything is
// called on the main executor, between the runs' sleeps.
class NativeSelfCheckHost {
 public:
  // The views whose content a run saves as a PNG picture.
  enum class View { workbench, petControls, bubble };
  // What has the keyboard focus in the workbench window.
  struct Focus {
    // The class of the focused item as it names itself, without any
    // module prefix.
    std::string className;
    // The item is a text editor (one line or many).
    bool textEditor = false;
  };

  virtual ~NativeSelfCheckHost() = default;

  // --- The program ---

  // Seconds of system uptime on the clock the runs sleep on.
  virtual double uptime() const = 0;
  // Queues the ordinary quit; it runs after the caller has returned.
  virtual void terminate() = 0;
  // The application id the program was built with; none without one.
  virtual std::optional<std::string> bundleIdentifier() const = 0;
  // Both the OCR program and the process guardian are at hand.
  virtual bool bundledOCRAvailable() const = 0;
  // Records one phase of the voice preview run (the program decides
  // whether and where it is written).
  virtual void previewPhase(const std::string& phase) = 0;

  // --- The character renderer ---

  virtual NativePetRendering& renderer() = 0;
  // The size of the view the character is drawn in, in points.
  virtual double rendererViewWidth() const = 0;
  virtual double rendererViewHeight() const = 0;

  // --- The store ---

  virtual bool isConnected() const = 0;
  virtual std::optional<std::string> storeError() const = 0;
  virtual std::filesystem::path profileRoot() const = 0;
  virtual JSONValue settings() const = 0;
  // The store's dotted command bus.
  virtual Task<JSONValue> invoke(std::string name, JSONValue::Object params) = 0;
  // A command on behalf of a presentation role.
  virtual Task<JSONValue> chatRequest(std::string name, JSONValue::Object params, std::string role) = 0;
  virtual std::string chatDraft() const = 0;
  virtual void setChatDraft(std::string draft) = 0;
  // The chat composer's send button in the workbench window's coordinates
  // (top-left origin); none before the composer has laid it out.
  virtual std::optional<NativeRect> composerSendFrame() const = 0;
  using ChatEventHook = std::function<void(const JSONValue& event)>;
  virtual ChatEventHook onChatEvent() const = 0;
  virtual void setOnChatEvent(ChatEventHook hook) = 0;
  virtual std::function<void()> onComposerSend() const = 0;
  virtual void setOnComposerSend(std::function<void()> hook) = 0;
  virtual std::int64_t workspacePlaybackRevision() const = 0;
  virtual void setChatSurface(const std::string& surface, bool visible) = 0;
  // Throws when the role may not use the hosted voice.
  virtual JSONValue localVoiceAuthorization(const std::string& role) = 0;
  // The workbench tab by its raw value ("todo", "brannock", "review").
  virtual std::string workbenchTab() const = 0;
  virtual void setWorkbenchTab(const std::string& tab) = 0;
  // Selects the settings pane (by its raw value) and shows the settings
  // window on it.
  virtual void openSettings(const std::string& pane) = 0;
  // The settings window's preview button: "voice.preview" as a toggle
  // through the pages' command helper, which never throws.
  virtual Task<void> settingsPreviewToggle() = 0;

  // --- The speech output ---

  // Called when a speech played to its end, with the speech output's own
  // flag; a run may read it, put its own in front and put it back.
  using SpeechCompletion = std::function<void(bool)>;
  virtual SpeechCompletion speechCompletion() const = 0;
  virtual void setSpeechCompletion(SpeechCompletion completion) = 0;
  // A speech task runs.
  virtual bool speaking() const = 0;
  virtual void stopSpeech() = 0;

  // --- The device host ---

  // Never fails.
  virtual Task<JSONValue> permissions() = 0;
  virtual Task<JSONValue> deviceInvoke(std::string method, JSONValue::Object params) = 0;
  // Reads the text of a PNG file: {"provider", "text"}.
  virtual Task<JSONValue> recognizeImage(std::filesystem::path png, bool forceBundled) = 0;
  virtual void stopDevices() = 0;

  // --- The windows ---

  virtual bool petVisible() const = 0;
  virtual bool workspaceVisible() const = 0;
  virtual bool bubbleVisible() const = 0;
  // The renderer drawing or not, recorded as the store's "visible" input
  // from `source`.
  virtual void applyPetVisibility(bool visible, const std::string& source) = 0;
  // Whether the view's content can be drawn into a picture at all.
  virtual bool canSnapshot(View view) const = 0;
  // Draws the view's content and writes it as PNG to `file`, whole and
  // replacing an earlier one; false when nothing could be drawn or written.
  virtual bool snapshot(View view, const std::filesystem::path& file) = 0;
  // The pointer over the character container at `point` (container
  // coordinates), now.
  virtual void hover(NativePoint point) = 0;
  // The frames of the controls capsule's buttons in subview order, in the
  // capsule's coordinates.
  virtual std::vector<NativeRect> capsuleButtonFrames() const = 0;
  // A point of the capsule in the container's coordinates.
  virtual NativePoint capsuleToContainer(NativePoint point) const = 0;
  // Presses the capsule's typing button programmatically.
  virtual void pressTypingButton() = 0;
  // The focused item of the workbench window; none when nothing has focus.
  virtual std::optional<Focus> workspaceFocus() const = 0;
  virtual bool workspaceIsKey() const = 0;
  virtual std::string bubbleMainText() const = 0;
  virtual std::string bubbleAsideText() const = 0;
  virtual void setBubbleTexts(const std::string& main, const std::string& aside) = 0;
  virtual void revealBubble(const std::string& text, bool aside, double duration) = 0;
  virtual void hideBubble(const std::string& outcome, const std::string& reason) = 0;
  // A left click (press and release) at `point` of the workbench window
  // (top-left origin), through the window's own event dispatch; false
  // when the events cannot be made.
  virtual bool clickWorkspace(NativePoint point) = 0;
  // Lays out the workbench window's content now.
  virtual void layoutWorkspace() = 0;
  // Closes the window as its close button does.
  virtual void closeWorkspace() = 0;
  virtual void closeSettings() = 0;
  virtual void setRequestedPetVisible(bool visible) = 0;
  virtual void applyBrannockPresence() = 0;
  // The OCR fixture drawn and encoded as PNG; none when it cannot be made.
  virtual std::optional<std::string> ocrFixturePNG() = 0;
};

}  // namespace kw
