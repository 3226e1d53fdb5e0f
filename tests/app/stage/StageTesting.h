#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/stage/NativePetStage.h"
#include "platform/fake/FakeInputState.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"

namespace kw {

namespace stagetesting {

inline std::string text(const std::optional<std::string>& value) { return value.value_or("nil"); }
inline std::string text(std::optional<double> value) {
  if (!value) return "nil";
  std::ostringstream out;
  out << *value;
  return out.str();
}

// Writes what the stage asks of the renderer into one list, in order.
class RecordingRenderer final : public MinimalRenderer {
 public:
  std::vector<std::string> calls;
  std::uint8_t alpha = 0;
  std::vector<NativePoint> alphaQueries;

  void playBeat(const std::string& beat) override { calls.push_back("beat " + beat); }
  void setReaction(const std::optional<std::string>& reaction) override {
    calls.push_back("reaction " + text(reaction));
  }
  void setCoaxTurn(std::optional<double> turn) override { calls.push_back("turn " + text(turn)); }
  void setUserAway(bool away) override { calls.push_back(away ? "away on" : "away off"); }
  void setThinking(bool thinking) override { calls.push_back(thinking ? "thinking on" : "thinking off"); }
  void setPlacement(const std::optional<std::string>& placement) override {
    calls.push_back("placement " + text(placement));
  }
  void setInteracting(bool interacting) override {
    calls.push_back(interacting ? "interacting on" : "interacting off");
  }
  void setDragging(bool dragging) override { calls.push_back(dragging ? "dragging on" : "dragging off"); }
  void setSpeechMood(const std::optional<std::string>& mood) override { calls.push_back("speech mood " + text(mood)); }
  void receiveExpression(const kw::NativePetExpressionInput& input) override {
    calls.push_back(std::string("expression") + (input.tapped ? " tapped" : "") +
                    (input.doubleClicked ? " double" : "") + (input.dozing == true ? " dozing" : "") +
                    (input.returnedAfterSeconds ? " returned " + text(input.returnedAfterSeconds) : ""));
  }
  void setVisible(bool visible) override { calls.push_back(visible ? "visible on" : "visible off"); }
  void setModelScale(double scale) override { calls.push_back("scale " + text(std::optional<double>(scale))); }
  void setFollowMouse(bool follow) override { calls.push_back(follow ? "follow on" : "follow off"); }
  void setMotionEnabled(bool motion) override { calls.push_back(motion ? "motion on" : "motion off"); }
  void setMood(const std::string& mood, const std::string& intensity) override {
    calls.push_back("mood " + mood + ":" + intensity);
  }
  void setWeatherScore(std::optional<double> score) override { calls.push_back("weather " + text(score)); }
  void setRelationshipStyle(const std::optional<std::string>& style) override {
    calls.push_back("style " + text(style));
  }
  void setSurroundings(bool typing, double idle, int hour, std::optional<NativePoint>) override {
    calls.push_back(std::string("surroundings ") + (typing ? "typing " : "") + text(std::optional<double>(idle)) + " " +
                    std::to_string(hour));
  }
  std::optional<std::string> rendererError() const override { return error; }
  std::optional<std::string> error;
  std::uint8_t pixelAlpha(NativePoint point) override {
    alphaQueries.push_back(point);
    return alpha;
  }
  // The calls that start with `prefix`.
  std::vector<std::string> only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }
};

// A store whose state the test sets and whose calls it reads back.
class ScriptedStore final : public NativePetStageStore {
 public:
  kw::JSONValue snapshotValue = kw::JSONValue::Object{};
  kw::JSONValue settingsValue = kw::JSONValue::Object{};
  std::int64_t generation = 1;
  bool away = false;
  bool connected = true;
  bool microphone = false;
  std::optional<std::filesystem::path> root;
  // The answer of the next touch requests, after `touchDelay`; an empty
  // status throws.
  std::string touchStatus = "enqueued";
  std::chrono::milliseconds touchDelay{100};
  std::vector<std::string> touchRequests;
  std::vector<std::string> log;  // every other call, in order
  int interactions = 0;

  void setMood(const std::string& mood) {
    snapshotValue = kw::parseJSON(R"({"character":{"baseline":{"mood":")" + mood + R"("}}})");
  }
  std::vector<std::string> only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }

  const kw::JSONValue& snapshot() const override { return snapshotValue; }
  const kw::JSONValue& settings() const override { return settingsValue; }
  std::int64_t dataGeneration() const override { return generation; }
  bool userAway() const override { return away; }
  bool isConnected() const override { return connected; }
  bool recording() const override { return microphone; }
  std::optional<std::filesystem::path> activeProfileRoot() const override { return root; }
  kw::Task<std::string> requestTouch(std::optional<kw::JSONValue> destination) override {
    touchRequests.push_back(destination ? kw::writeJSON(*destination) : "summon");
    const std::string status = touchStatus;
    co_await kw::sleep(touchDelay);
    if (status.empty()) throw kw::NativeError("backend_not_connected", "backend_not_connected");
    co_return status;
  }
  void recordTouch(const std::string& entry, const std::string& outcome) override {
    log.push_back("touch " + entry + " " + outcome);
  }
  void recordPetDoze(const std::string& state, const std::optional<std::string>& reason,
                     std::optional<double> seconds) override {
    log.push_back("doze " + state + " " + text(reason) + " " + text(seconds));
  }
  void recordPetInput(const std::string& name, const std::string& value, const std::string& source) override {
    log.push_back("input " + name + " " + value + " " + source);
  }
  void noteBrannockInteraction() override { ++interactions; }
  void logBodyEvent(kw::NativePetBodyEvent event) override {
    log.push_back("body " + text(event.kind) + " " + text(event.status) + " " + text(event.reason) +
                  (event.count ? " " + std::to_string(*event.count) : ""));
  }
  void logFailure(const std::string& level, const std::string& event, std::exception_ptr,
                  const std::string& stage) override {
    log.push_back("failure " + level + " " + event + " " + stage);
  }
  kw::Task<kw::JSONValue> invoke(std::string name, kw::JSONValue::Object params) override {
    log.push_back("invoke " + name + " " + kw::writeJSON(kw::JSONValue(std::move(params))));
    co_return kw::JSONValue();
  }
  void capture(const std::string& event, kw::JSONValue::Object properties) override {
    log.push_back("capture " + event + " " + kw::writeJSON(kw::JSONValue(std::move(properties))));
  }
  bool quiet = false;
  bool onStage = false;
  bool isQuiet() const override { return quiet; }
  bool brannockOnStage() const override { return onStage; }
  void setChatSurface(const std::string& surface, bool visible) override {
    log.push_back("surface " + surface + (visible ? " on" : " off"));
  }
  kw::Task<void> patchSettings(kw::JSONValue::Object patch) override {
    log.push_back("patch " + kw::writeJSON(kw::JSONValue(std::move(patch))));
    co_return;
  }
  void reportPetFirstShown() override { log.push_back("first shown"); }
  void markAttentionDisplayed() override { log.push_back("attention displayed"); }
  bool noticeDue = false;
  bool busy = false;
  bool foregroundNoticeDue() override { return noticeDue; }
  void markForegroundNoticeShown() override {
    noticeDue = false;
    log.push_back("notice shown");
  }
  bool isBusy() const override { return busy; }
};

// The panel and its container: a 400 x 400 panel at (100, 100) on one
// 1920 x 1080 screen, controls at (150, 40) in the panel.
class FakeSurface final : public NativePetStageSurface {
 public:
  bool visible = true;
  NativeRect frame{100, 100, 400, 400};
  std::vector<Screen> screenList{{{0, 0, 1920, 1080}, 1}};
  NativePoint mouse{0, 0};
  NativeRect controls{150, 40, 100, 44};
  bool controlsAreHidden = false;
  std::optional<NativeRect> badge;
  bool isDragging = false;
  bool chipsVisible = false;
  bool chipHovered = false;
  std::vector<std::string> calls;
  std::optional<bool> ignoresMouse;

  bool petVisible() const override { return visible; }
  NativeRect petFrame() const override { return frame; }
  void setPetFrame(const NativeRect& f) override { frame = f; }
  std::vector<Screen> screens() const override { return screenList; }
  NativePoint mouseLocation() const override { return mouse; }
  NativeRect containerBounds() const override { return {0, 0, frame.width, frame.height}; }
  NativeRect controlsFrame() const override { return controls; }
  bool controlsHidden() const override { return controlsAreHidden; }
  std::optional<NativeRect> attentionBadgeFrame() const override { return badge; }
  bool dragging() const override { return isDragging; }
  bool suggestionsVisible() const override { return chipsVisible; }
  bool chipUnderPointer() const override { return chipHovered; }
  void updateHover(const NativePoint&, bool inside, double) override {
    calls.push_back(inside ? "hover inside" : "hover outside");
  }
  void setIgnoresMouseEvents(bool ignores) override {
    ignoresMouse = ignores;
    calls.push_back(ignores ? "click-through" : "take clicks");
  }
  void pollBubbleAndChips() override { calls.push_back("poll bubble"); }
  void positionBubble() override { calls.push_back("position bubble"); }
  void dismissSuggestions() override { calls.push_back("dismiss suggestions"); }
  bool isOccluded = false;
  std::optional<bool> badgeShown;
  std::optional<int> level;
  void setPetShown(bool shown) override { visible = shown; }
  bool occluded() const override { return isOccluded; }
  void hideControlsAndCaption() override { calls.push_back("hide controls"); }
  void setAttentionBadgeVisible(bool shown) override { badgeShown = shown; }
  void setWindowLevel(int l) override { level = l; }
  void configureHotkey(const kw::JSONValue&) override { calls.push_back("hotkey"); }
};

// Rules with two coaxing steps for the default persona, three for "soft",
// a wink every second tap for "warm", a doze threshold of 300 seconds with
// a 20 second yawn lead and a night from 0 to 6.
inline NativePetPolicyRules rules() {
  NativePetPolicyRules r;
  r.typing = {2, 1};
  r.touch.tapReactionMoods = {"happy"};
  r.touch.winkEvery = {{"warm", 2}};
  r.touch.defaultWinkEvery = 1;
  r.coax.taps = {{"cool-tsun", 2}, {"soft", 3}};
  r.doze.thresholds = {{"neutral", 300.0}, {"excited", std::nullopt}};
  r.doze.night = {0, 6, 600};
  r.doze.yawnLead = 20;
  r.doze.yawnAction = "yawn";
  r.doze.minimumInterval = 60;
  r.reactions = {{"tap", {0.3}}};
  return r;
}

class StageFixture {
 public:
  explicit StageFixture(std::optional<NativePetPolicyRules> policy = rules(), std::optional<double> override = {})
      : speech(executor, {.isQuiet = [this] { return store.quiet; }, .showError = {}}),
        stage({.executor = executor,
               .store = store,
               .surface = surface,
               .renderer = &renderer,
               .speech = &speech,
               .input = &input,
               .rules = std::move(policy),
               .dozeOverride = override,
               .hour = [this] { return hour; }}) {
    renderer.frame = {100, 50, 200, 300};
    input.input = uptime();
    input.keyDown = uptime();
  }

  double uptime() const { return kw::secondsFromDuration(executor.now().time_since_epoch()); }
  void advance(double seconds) { executor.advance(kw::durationFromSeconds(seconds)); }
  // The character speaks for a while (about 7 seconds).
  void speak() {
    speech.speak(std::string(100, 'a'), std::nullopt, std::nullopt, false, {});
    executor.runUntilIdle();
  }
  // The user last touched a device `seconds` ago.
  void idleFor(double seconds) { input.input = uptime() - seconds; }

  kw::ManualExecutor executor;
  RecordingRenderer renderer;
  ScriptedStore store;
  FakeSurface surface;
  kw::platform::FakeInputState input;
  int hour = 12;
  NativeSpeech speech;
  NativePetStage stage;
};

}  // namespace stagetesting

}  // namespace kw
