#pragma once

#include "selfcheck/NativeSelfCheckHost.h"

class QWidget;

namespace kw {

class NativeAppDelegate;

// The self-check runs' view of the running program: the delegate's
// renderer, store, speech output and device host, and its real windows.
// Pictures are drawn from the widgets (the workbench's QML from its
// framebuffer), clicks go through the window's own event dispatch without
// moving the pointer, and focus is what Qt Quick reports as focused. Lives
// for one run, on the main thread, inside the delegate's start-up task.
class NativeAppSelfCheckHost final : public NativeSelfCheckHost {
 public:
  explicit NativeAppSelfCheckHost(NativeAppDelegate& delegate);

  // The fixture the text recognition reads: 900 × 180, white, the fixture
  // text in black Noto Sans 48 points with its baseline origin at (30, 55);
  // encoded as PNG; none when it cannot be made.
  static std::optional<std::string> drawOCRFixture();
  // A widget's content as PNG bytes; none when nothing could be drawn.
  static std::optional<std::string> picture(QWidget& widget);

  double uptime() const override;
  void terminate() override;
  std::optional<std::string> bundleIdentifier() const override;
  bool bundledOCRAvailable() const override;
  void previewPhase(const std::string& phase) override;

  NativePetRendering& renderer() override;
  double rendererViewWidth() const override;
  double rendererViewHeight() const override;

  bool isConnected() const override;
  std::optional<std::string> storeError() const override;
  std::filesystem::path profileRoot() const override;
  JSONValue settings() const override;
  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override;
  Task<JSONValue> chatRequest(std::string name, JSONValue::Object params, std::string role) override;
  std::string chatDraft() const override;
  void setChatDraft(std::string draft) override;
  std::optional<NativeRect> composerSendFrame() const override;
  ChatEventHook onChatEvent() const override;
  void setOnChatEvent(ChatEventHook hook) override;
  std::function<void()> onComposerSend() const override;
  void setOnComposerSend(std::function<void()> hook) override;
  std::int64_t workspacePlaybackRevision() const override;
  void setChatSurface(const std::string& surface, bool visible) override;
  JSONValue localVoiceAuthorization(const std::string& role) override;
  std::string workbenchTab() const override;
  void setWorkbenchTab(const std::string& tab) override;
  void openSettings(const std::string& pane) override;
  Task<void> settingsPreviewToggle() override;

  SpeechCompletion speechCompletion() const override;
  void setSpeechCompletion(SpeechCompletion completion) override;
  bool speaking() const override;
  void stopSpeech() override;

  Task<JSONValue> permissions() override;
  Task<JSONValue> deviceInvoke(std::string method, JSONValue::Object params) override;
  Task<JSONValue> recognizeImage(std::filesystem::path png, bool forceBundled) override;
  void stopDevices() override;

  bool petVisible() const override;
  bool workspaceVisible() const override;
  bool bubbleVisible() const override;
  void applyPetVisibility(bool visible, const std::string& source) override;
  bool canSnapshot(View view) const override;
  bool snapshot(View view, const std::filesystem::path& file) override;
  void hover(NativePoint point) override;
  std::vector<NativeRect> capsuleButtonFrames() const override;
  NativePoint capsuleToContainer(NativePoint point) const override;
  void pressTypingButton() override;
  std::optional<Focus> workspaceFocus() const override;
  bool workspaceIsKey() const override;
  std::string bubbleMainText() const override;
  std::string bubbleAsideText() const override;
  void setBubbleTexts(const std::string& main, const std::string& aside) override;
  void revealBubble(const std::string& text, bool aside, double duration) override;
  void hideBubble(const std::string& outcome, const std::string& reason) override;
  bool clickWorkspace(NativePoint point) override;
  void layoutWorkspace() override;
  void closeWorkspace() override;
  void closeSettings() override;
  void setRequestedPetVisible(bool visible) override;
  void applyBrannockPresence() override;
  std::optional<std::string> ocrFixturePNG() override;

 private:
  QWidget* viewOf(View view) const;

  NativeAppDelegate& delegate_;
};

}  // namespace kw
