#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selfcheck/NativeSelfCheckHost.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"

namespace kw::testing {

// A renderer whose answers the test sets and whose parameter actions it
// records; the action numbered `failingAction` (from 0) throws.
class ScriptedRenderer : public MinimalRenderer {
 public:
  JSONValue::Object diagnosticsObject{{"frames", 12}, {"renderer", "Rig Native Metal"}};
  std::function<std::uint8_t(NativePoint)> alphaAt = [](NativePoint) { return std::uint8_t{0}; };
  std::vector<NativePoint> sampled;
  bool snapshotWorks = true;
  JSONValue catalog = JSONValue::object({{"parameters", JSONValue::array({JSONValue::Object{}})}});
  std::vector<JSONValue::Object> actions;
  std::optional<std::size_t> failingAction;
  std::vector<bool> visibility;

  std::uint8_t pixelAlpha(NativePoint point) override {
    sampled.push_back(point);
    return alphaAt(point);
  }
  bool saveSnapshot(const std::filesystem::path&) override { return snapshotWorks; }
  JSONValue::Object diagnostics() override { return diagnosticsObject; }
  JSONValue parameterCatalog() override { return catalog; }
  void parameterAction(const JSONValue::Object& action) override {
    if (failingAction && actions.size() == *failingAction) throw NativeError("模型参数不存在。");
    actions.push_back(action);
    if (action.contains("value")) diagnosticsObject["mouthOpen"] = *action.at("value").number();
  }
  void setVisible(bool on) override {
    MinimalRenderer::setVisible(on);
    visibility.push_back(on);
  }
};

// The program as the runs see it, every part of it a plain member the test
// sets or reads. Commands answer through `onInvoke`, `onChat` and
// `onDevice`; they run at once unless the test has them wait on the
// executor.
class FakeSelfCheckHost : public NativeSelfCheckHost {
 public:
  explicit FakeSelfCheckHost(ManualExecutor& executor) : executor_(executor) {}

  ScriptedRenderer scripted;
  double viewWidth = 300, viewHeight = 300;
  int terminations = 0;
  std::optional<std::string> identifier = "org.kelwick.Kelwick";
  bool bundledOCR = false;
  std::vector<std::string> phases;

  bool connected = true;
  std::optional<std::string> error;
  std::filesystem::path profile = "/tmp/profiles/profile";
  JSONValue settingsDocument = JSONValue(JSONValue::Object{});
  std::vector<std::string> invoked;
  std::function<JSONValue(const std::string&, const JSONValue::Object&)> onInvoke = [](const std::string&,
                                                                                       const JSONValue::Object&) {
    return JSONValue::object({{"ok", true}});
  };
  std::function<JSONValue(const std::string&, const JSONValue::Object&)> onChat;
  std::string draft;
  std::optional<NativeRect> sendFrame;
  ChatEventHook chatEvent;
  std::function<void()> composerSend;
  std::int64_t playbackRevision = 0;
  std::vector<std::pair<std::string, bool>> surfaces;
  std::function<JSONValue()> voiceAuthorization = [] { return JSONValue(true); };
  std::string tab = "todo";
  std::vector<std::string> panes;
  std::function<void()> onToggle;
  // Hears each pane opened, and "closed" when the settings window closes.
  std::function<void(const std::string&)> onPane;

  SpeechCompletion completion;
  bool speechRunning = false;
  int speechStops = 0;

  JSONValue permissionStates = JSONValue::object({{"screenRecording", true}});
  std::vector<std::string> deviceCalls;
  std::function<JSONValue(const std::string&, const JSONValue::Object&)> onDevice = [](const std::string&,
                                                                                       const JSONValue::Object&) {
    return JSONValue::object({{"enabled", false}});
  };
  std::function<JSONValue(const std::filesystem::path&, bool)> onRecognize = [](const std::filesystem::path&, bool) {
    return JSONValue::object({{"provider", "tesseract"}, {"text", "NATIVE OCR FIXTURE"}});
  };
  std::vector<bool> recognitions;
  bool devicesStopped = false;

  bool pet = true, workspace = true, bubble = false;
  std::vector<std::pair<bool, std::string>> petVisibilityCalls;
  bool bubbleSnapshots = true;
  std::vector<std::pair<View, std::filesystem::path>> snapshots;
  std::vector<NativePoint> hovers;
  std::function<std::vector<NativeRect>()> buttonFrames = [] {
    return std::vector<NativeRect>{{8, 4, 28, 28}, {40, 4, 28, 28}, {72, 4, 28, 28}};
  };
  NativePoint capsuleOrigin{100, 20};
  std::function<void()> onTypingPress;
  std::optional<Focus> focus;
  bool key = false;
  std::string mainText, asideText;
  std::vector<std::string> reveals;
  std::vector<std::pair<std::string, std::string>> hides;
  std::vector<NativePoint> clicks;
  std::function<bool(NativePoint)> onClick = [](NativePoint) { return true; };
  int layouts = 0;
  bool requestedPet = true;
  int presenceApplied = 0;
  std::function<void()> onPresence;
  std::optional<std::string> fixturePNG = std::string("\x89PNG\r\n\x1a\n", 8);

  double uptime() const override { return executor_.clock().uptimeSeconds(); }
  void terminate() override { ++terminations; }
  std::optional<std::string> bundleIdentifier() const override { return identifier; }
  bool bundledOCRAvailable() const override { return bundledOCR; }
  void previewPhase(const std::string& phase) override { phases.push_back(phase); }

  NativePetRendering& renderer() override { return scripted; }
  double rendererViewWidth() const override { return viewWidth; }
  double rendererViewHeight() const override { return viewHeight; }

  bool isConnected() const override { return connected; }
  std::optional<std::string> storeError() const override { return error; }
  std::filesystem::path profileRoot() const override { return profile; }
  JSONValue settings() const override { return settingsDocument; }
  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    invoked.push_back(name);
    co_return onInvoke(name, params);
  }
  Task<JSONValue> chatRequest(std::string name, JSONValue::Object params, std::string) override {
    if (!onChat) throw NativeError("invalid_presentation_role");
    co_return onChat(name, params);
  }
  std::string chatDraft() const override { return draft; }
  void setChatDraft(std::string text) override { draft = std::move(text); }
  std::optional<NativeRect> composerSendFrame() const override { return sendFrame; }
  ChatEventHook onChatEvent() const override { return chatEvent; }
  void setOnChatEvent(ChatEventHook hook) override { chatEvent = std::move(hook); }
  std::function<void()> onComposerSend() const override { return composerSend; }
  void setOnComposerSend(std::function<void()> hook) override { composerSend = std::move(hook); }
  std::int64_t workspacePlaybackRevision() const override { return playbackRevision; }
  void setChatSurface(const std::string& surface, bool visible) override { surfaces.emplace_back(surface, visible); }
  JSONValue localVoiceAuthorization(const std::string&) override { return voiceAuthorization(); }
  std::string workbenchTab() const override { return tab; }
  void setWorkbenchTab(const std::string& value) override { tab = value; }
  void openSettings(const std::string& pane) override {
    panes.push_back(pane);
    if (onPane) onPane(pane);
  }
  Task<void> settingsPreviewToggle() override {
    if (onToggle) onToggle();
    co_return;
  }

  SpeechCompletion speechCompletion() const override { return completion; }
  void setSpeechCompletion(SpeechCompletion value) override { completion = std::move(value); }
  bool speaking() const override { return speechRunning; }
  void stopSpeech() override {
    ++speechStops;
    speechRunning = false;
  }

  Task<JSONValue> permissions() override { co_return permissionStates; }
  Task<JSONValue> deviceInvoke(std::string method, JSONValue::Object params) override {
    deviceCalls.push_back(method);
    co_return onDevice(method, params);
  }
  Task<JSONValue> recognizeImage(std::filesystem::path png, bool forceBundled) override {
    recognitions.push_back(forceBundled);
    co_return onRecognize(png, forceBundled);
  }
  void stopDevices() override { devicesStopped = true; }

  bool petVisible() const override { return pet; }
  bool workspaceVisible() const override { return workspace; }
  bool bubbleVisible() const override { return bubble; }
  void applyPetVisibility(bool visible, const std::string& source) override {
    petVisibilityCalls.emplace_back(visible, source);
    scripted.setVisible(visible);
  }
  bool canSnapshot(View view) const override { return view != View::bubble || bubbleSnapshots; }
  bool snapshot(View view, const std::filesystem::path& file) override {
    snapshots.emplace_back(view, file);
    return true;
  }
  void hover(NativePoint point) override { hovers.push_back(point); }
  std::vector<NativeRect> capsuleButtonFrames() const override { return buttonFrames(); }
  NativePoint capsuleToContainer(NativePoint point) const override {
    return {point.x + capsuleOrigin.x, point.y + capsuleOrigin.y};
  }
  void pressTypingButton() override {
    if (onTypingPress) onTypingPress();
  }
  std::optional<Focus> workspaceFocus() const override { return focus; }
  bool workspaceIsKey() const override { return key; }
  std::string bubbleMainText() const override { return mainText; }
  std::string bubbleAsideText() const override { return asideText; }
  void setBubbleTexts(const std::string& main, const std::string& aside) override {
    mainText = main;
    asideText = aside;
  }
  void revealBubble(const std::string& text, bool aside, double) override {
    reveals.push_back(text);
    (aside ? asideText : mainText) = text;
  }
  void hideBubble(const std::string& outcome, const std::string& reason) override {
    hides.emplace_back(outcome, reason);
    mainText.clear();
    asideText.clear();
    bubble = false;
  }
  bool clickWorkspace(NativePoint point) override {
    clicks.push_back(point);
    return onClick(point);
  }
  void layoutWorkspace() override { ++layouts; }
  void closeWorkspace() override { workspace = false; }
  void closeSettings() override { openSettings("closed"); }
  void setRequestedPetVisible(bool visible) override { requestedPet = visible; }
  void applyBrannockPresence() override {
    ++presenceApplied;
    pet = requestedPet;
    if (onPresence) onPresence();
  }
  std::optional<std::string> ocrFixturePNG() override { return fixturePNG; }

 private:
  ManualExecutor& executor_;
};

}  // namespace kw::testing
