#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "character/view/PetRenderer.h"
#include "character/view/PetViewDirector.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/character/view/RecordingRig.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {

// Reaches into the view for the state a test sets up or checks.
class PetRendererProbe {
 public:
  explicit PetRendererProbe(PetRenderer& view) : v(view) {}
  PetRenderer& v;

  auto& beats() { return v.beats_; }
  auto& currentParameters() { return v.currentParameters_; }
  auto& targetParameters() { return v.targetParameters_; }
  float& poseDuration() { return v.poseDuration_; }
  bool poseOverride() const { return v.poseOverride_; }
  auto& currentDoze() { return v.currentDoze_; }
  auto& interruptedDoze() { return v.interruptedDoze_; }
  auto& pending() { return v.pendingExpression_; }
  auto& placement() { return v.placement_; }
  auto& placementValues() { return v.placementValues_; }
  auto& coaxTurn() { return v.coaxTurn_; }
  auto& coaxBlend() { return v.coaxBlend_; }
  auto& thinkingSince() { return v.thinkingSince_; }
  auto& lip() { return v.lip_; }
  auto& mood() { return v.mood_; }
  auto& intensity() { return v.intensity_; }
  auto& facesLeft() { return v.facesLeft_; }
  auto& dragging() { return v.dragging_; }
  auto& userAway() { return v.userAway_; }
  auto& speechActive() { return v.speechActive_; }
  auto& dragVelocity() { return v.dragVelocity_; }
  auto& dragOffset() { return v.dragOffset_; }
  auto& dragSpringVelocity() { return v.dragSpringVelocity_; }
  auto& dragBodyOffset() { return v.dragBodyOffset_; }
  auto& dragLimbs() { return v.dragLimbs_; }
  auto& behaviorParameters() { return v.behaviorParameters_; }
  auto& behaviorPostParameters() { return v.behaviorPostParameters_; }
  auto& reactionPose() { return v.reactionPose_; }
  auto& poses() { return v.poses_; }
  auto& bodyEvents() { return v.bodyEvents_; }
  auto& debugOverrides() { return v.debugOverrides_; }
  double idleTime() const { return v.idleTime_; }
  float modelScale() const { return v.modelScale_; }
  PetViewDirector* director() { return v.idleDirector_.get(); }
  bool hasHandle() const { return v.renderer_ != nullptr; }
  bool hasLimbs() const { return v.limbActions_.has_value(); }

  void updateBehaviors() { v.updateBehaviors(); }
  void updateDragLimbState() { v.updateDragLimbState(); }
  PetParameterMap composedBehavior(const PetParameterMap& base) const { return v.composedBehavior(base); }
  PetParameterMap idleParameters() const { return v.idleParameters(); }
  void recordBody(NativePetBodyEvent event) { v.recordBody(std::move(event)); }
  void flush() { v.flushBodyEvents(); }
};

namespace viewtest {

// A platform of plain values. The window sits at `windowOrigin` on a
// screen of `screen`; view and screen points differ by the origin.
class FakeViewHost : public PetViewHost {
 public:
  NativeRect boundsValue{0, 0, 300, 400};
  double scale = 1;
  bool window = true;
  NativePoint pointer{-5000, -5000};
  NativePoint origin{490, 200};
  NativeRect screen{0, 0, 1280, 800};
  bool childWindow = false;
  bool reduce = false;
  int hour = 10;

  std::optional<NativeRect> viewFrame;
  std::vector<std::string> logLines;
  struct Failure {
    std::string event, stage, level;
    bool report = false;
  };
  std::vector<Failure> failures;
  std::function<void()> moveObserver;
  int presented = 0;

  kw::PetPresentation* view() override { return nullptr; }
  void setViewFrame(const NativeRect& frame) override { viewFrame = frame; }
  NativeRect bounds() const override { return boundsValue; }
  double backingScale() const override { return scale; }
  bool hasWindow() const override { return window; }
  NativePoint pointerLocation() const override { return pointer; }
  std::optional<NativePoint> viewPoint(const NativePoint& p) const override {
    if (!window) return std::nullopt;
    return NativePoint{p.x - origin.x, p.y - origin.y};
  }
  std::optional<NativePoint> screenPoint(const NativePoint& p) const override {
    if (!window) return std::nullopt;
    return NativePoint{p.x + origin.x, p.y + origin.y};
  }
  std::optional<NativePoint> windowOrigin() const override {
    if (!window) return std::nullopt;
    return origin;
  }
  std::optional<NativeRect> visibleScreenFrame() const override {
    if (!window) return std::nullopt;
    return screen;
  }
  bool childWindowVisible() const override { return childWindow; }
  void observeWindowMoves(std::function<void()> observer) override { moveObserver = std::move(observer); }
  bool reduceMotion() const override { return reduce; }
  int localHour() const override { return hour; }
  void systemLog(std::string_view line) override { logLines.emplace_back(line); }
  void recordFailure(std::string_view event, const std::exception_ptr&, std::string_view stage, std::string_view level,
                     bool report) override {
    failures.push_back({std::string(event), std::string(stage), std::string(level), report});
  }
  void present(const std::uint8_t*, int, int, int, const KWRigRect&) override { presented += 1; }

  // Moves the window and tells the view, as the window system would.
  void moveWindow(NativePoint to) {
    origin = to;
    if (moveObserver) moveObserver();
  }
};

inline std::string sourceText(const std::string& relative) {
  return testing::readFile(std::filesystem::path(KW_RESOURCES_DIR) / relative);
}

// A presentation folder with the shipped rules (editable before the view
// is made), a view over the recording bridge on a manual executor, and the
// events the view delivered.
class ViewFixture {
 public:
  VirtualClock clock;
  ManualExecutor executor{clock};
  FakeViewHost host;
  RecordingRig rig;
  testing::TemporaryFolder folder;
  JSONValue rules = parseJSON(sourceText("pet-body/pet-body.json"));
  std::optional<std::string> limbs = sourceText("pet-body/pet-limbs.json");
  std::optional<std::string> manifest;
  std::vector<NativePetBodyEvent> events;
  // Whether the view runs its own frame timer on the executor; without it
  // only the frames a test asks for run.
  bool timer = false;

  // Writes the folder and makes the view; events go to `events` when
  // `listen`.
  std::unique_ptr<PetRenderer> make(double scale = 1, bool listen = true) {
    std::filesystem::create_directories(folder.path() / "pet-body");
    std::filesystem::create_directories(folder.path() / "models" / "tolvar");
    testing::writeFile(folder.path() / "pet-body" / "pet-body.json", writeJSON(rules));
    if (limbs) testing::writeFile(folder.path() / "pet-body" / "pet-limbs.json", *limbs);
    if (manifest) testing::writeFile(folder.path() / "models" / "tolvar" / "model-manifest.json", *manifest);
    PetRendererEnvironment environment;
    environment.host = &host;
    environment.executor = &executor;
    environment.bridge = &RecordingRig::bridge();
    environment.externalFrameTimer = !timer;
    auto view = makePetRenderer({0, 0, 300, 400}, folder.path(), scale, environment);
    if (listen) view->setOnBodyEvent([this](const NativePetBodyEvent& event) { events.push_back(event); });
    return view;
  }

  // The member at a dotted path of the rules document, made when missing.
  JSONValue& rule(const std::string& path) {
    JSONValue* at = &rules;
    std::size_t start = 0;
    while (true) {
      const std::size_t dot = path.find('.', start);
      const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      at = &(*at->mutableObject())[key];
      if (dot == std::string::npos) return *at;
      start = dot + 1;
    }
  }

  // The events named `name` delivered so far.
  std::vector<NativePetBodyEvent> delivered(const std::string& name) const {
    std::vector<NativePetBodyEvent> out;
    for (const NativePetBodyEvent& event : events) {
      if (event.event == name) out.push_back(event);
    }
    return out;
  }

  // One frame at a fixed step, moving the clock by that step first.
  void frame(PetRenderer& view, double dt = 1.0 / 60, bool offscreen = true) {
    executor.advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(dt)));
    view.renderFrame(static_cast<float>(dt), offscreen);
  }
  // The bridge calls of the next frame alone.
  std::vector<RigCall> callsOfFrame(PetRenderer& view, double dt = 1.0 / 60) {
    rig.calls.clear();
    frame(view, dt);
    return rig.calls;
  }
};

inline Clock::Duration seconds(double s) {
  return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(s));
}

}  // namespace viewtest
}  // namespace kw
