#include "selfcheck/NativeNormalPerformanceSmoke.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "character/render/NativePetRendering.h"
#include "selfcheck/NativePerformanceHost.h"
#include "selfcheck/NativePerformanceObservation.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

// The workbench's tabs the retained navigation walks, in order; the review
// tab is not among them.
constexpr std::array<std::string_view, 2> kTabs{"todo", "brannock"};

// Store errors that readiness reports as they are; any other as a failed
// request.
constexpr std::array<std::string_view, 12> kKnownCodes{
    "desktop_replaced",         "data_generation_mismatch",    "companion_opt_in_required",
    "session_invalid",          "history_source_changed",      "history_projection_preparing",
    "engine-invalid-result",    "engine-invalid-input",        "engine-request-failed",
    "engine-request-cancelled", "chat-surface-unavailable",    "device-unavailable"};

constexpr const char* kContentDefinition =
    "Counted contents are the collections handed to the view layer for rendering; rows built lazily need not all "
    "lie inside the visible area.";

std::optional<std::int64_t> integer(const JSONValue& value) {
  const auto number = value.number();
  if (!number || !(*number >= -9.0e15 && *number <= 9.0e15)) return std::nullopt;
  const auto whole = static_cast<std::int64_t>(*number);
  if (static_cast<double>(whole) != *number) return std::nullopt;
  return whole;
}

double millisecondsBetween(double start, double end) { return (end - start) * 1000; }

class Run {
 public:
  Run(NativePerformanceHost& host, NativePerformanceObservation& observation, std::filesystem::path report,
      FileCalls& files)
      : host_(host), observation_(observation), report_(std::move(report)), files_(files) {}

  Task<void> perform(bool equivalentSizes) {
    int fixedFps = 0;
    if (equivalentSizes) {
      host_.setWorkspaceContentSize({430, 904});
      host_.setPetContentSize({400, 600});
      host_.renderer().setRenderFPS(60);
      fixedFps = 60;
    }

    auto waitingReady = waitUntil([this] { return ready(); }, [this] { writeProgress(); });
    co_await waitingReady;
    const JSONValue normalApp = normalApplication(fixedFps);
    const JSONValue readyPhase = JSONValue::object({{"phase", "ready"}, {"normalApp", normalApp}});
    atomicWrite(report_, writeJSON(readyPhase), files_);
    std::filesystem::path marker = report_;
    marker += ".ready";
    atomicWrite(marker, writeJSON(readyPhase), files_);

    JSONValue::Object cold;
    auto coldChat = pressTab("brannock");
    cold["brannock"] = co_await coldChat;
    auto chatShown = waitUntil([this] { return chatMessages().has_value(); });
    co_await chatShown;
    JSONValue::Array messages;
    const JSONValue::Array shown = chatMessages().value_or(JSONValue::Array{});
    for (const JSONValue& message : shown) {
      if (message.string()) messages.push_back(message);
    }
    auto coldSettings = pressSettings();
    cold["settings"] = co_await coldSettings;

    JSONValue::Array retainedTodo, retainedBrannock, retainedSettings;
    const double workloadStart = host_.uptime();
    for (int pass = 0; pass < NativeNormalPerformanceSmoke::retainedPasses; ++pass) {
      for (const std::string_view tab : kTabs) {
        if (host_.uptime() - workloadStart >= NativeNormalPerformanceSmoke::workloadLimit) {
          throw NativeError("performance-workload-timeout");
        }
        auto pressing = pressTab(std::string(tab));
        const double taken = co_await pressing;
        (tab == "todo" ? retainedTodo : retainedBrannock).emplace_back(taken);
      }
      auto pressing = pressSettings();
      retainedSettings.emplace_back(co_await pressing);
    }

    host_.setPetVisible(false);
    JSONValue hiddenBefore(host_.renderer().diagnostics());
    co_await sleep(200ms);
    JSONValue hiddenAfter(host_.renderer().diagnostics());
    host_.setPetVisible(true);
    auto shownAgain = waitUntil([this] { return host_.petVisible(); });
    co_await shownAgain;

    JSONValue metrics(observation_.finish());
    JSONValue::Array guardians;
    for (const std::int32_t pid : observation_.ownedGuardians()) guardians.emplace_back(static_cast<std::int64_t>(pid));
    const JSONValue complete = JSONValue::object({
        {"phase", "complete"},
        {"fullW1Pass", false},
        {"normalApp", normalApp},
        {"actualContent", JSONValue::object({{"brannockMessages", JSONValue(std::move(messages))}})},
        {"contentDefinition", kContentDefinition},
        {"coldNavigationMs", JSONValue(std::move(cold))},
        {"retainedNavigationMs", JSONValue::object({{"todo", JSONValue(std::move(retainedTodo))},
                                                    {"brannock", JSONValue(std::move(retainedBrannock))},
                                                    {"settings", JSONValue(std::move(retainedSettings))}})},
        {"metrics", std::move(metrics)},
        {"hiddenDiagnosticsBefore", std::move(hiddenBefore)},
        {"hiddenDiagnosticsAfter", std::move(hiddenAfter)},
        {"ownedGuardianPids", JSONValue(std::move(guardians))},
        {"singleNavigationBusinessBudgetFrozen", false},
        {"osFileCacheControlled", false},
        {"oldEquivalentBaselineAvailable", false},
    });
    atomicWrite(report_, writeJSON(complete), files_);
  }

 private:
  // Polls `condition` every millisecond, applying pending layout between
  // looks, for at most the wait limit. `missed` runs at each look that
  // finds it false.
  Task<void> waitUntil(std::function<bool()> condition, std::function<void()> missed = {}) {
    const double start = host_.uptime();
    for (;;) {
      if (condition()) co_return;
      if (missed) missed();
      if (host_.uptime() - start >= NativeNormalPerformanceSmoke::waitLimit) {
        throw NativeError("performance-observation-timeout");
      }
      host_.layoutWorkspace();
      co_await sleep(1ms);
    }
  }

  std::int64_t frames() {
    const JSONValue::Object diagnostics = host_.renderer().diagnostics();
    const auto found = diagnostics.find("frames");
    if (found == diagnostics.end()) return 0;
    return integer(found->second).value_or(0);
  }

  bool ready() {
    return host_.isConnected() && host_.petVisible() && host_.workspaceVisible() && host_.trayVisible() &&
           frames() > 0;
  }

  // The navigation, the page cache and the window agree that the tab's
  // page is the one page shown.
  bool selected(const std::string& tab) const {
    if (host_.workbenchTab() != tab) return false;
    const auto pages = host_.workbenchPages();
    if (!pages) return false;
    const auto page = pages->shownInWindow.find(tab);
    return page != pages->shownInWindow.end() && page->second && pages->visibleCount == 1 &&
           host_.workspaceVisible();
  }

  bool controlInWorkspace(const std::string& name) const {
    const auto control = observation_.control(name);
    return control && control->window() != nullptr && control->window() == host_.workspaceWindow();
  }

  std::string errorCode() const {
    const auto error = host_.storeError();
    if (!error) return "";
    for (const std::string_view known : kKnownCodes) {
      if (*error == known) return *error;
    }
    return "engine-request-failed";
  }

  JSONValue readiness() {
    std::int64_t worklines = 0;
    if (const JSONValue* review = observation_.page("review")) {
      worklines = static_cast<std::int64_t>(review->list("worklineNames").size());
    }
    const JSONValue snapshot = host_.snapshot();
    const JSONValue* stale = nullptr;
    if (const JSONValue* status = snapshot["refreshStatus"]) {
      if (const JSONValue* runtime = (*status)["runtime"]) stale = (*runtime)["stale"];
    }
    return JSONValue::object({
        {"connected", host_.isConnected()},
        {"petVisible", host_.petVisible()},
        {"workspaceVisible", host_.workspaceVisible()},
        {"trayVisible", host_.trayVisible()},
        {"frames", frames()},
        {"selectedTodo", selected("todo")},
        {"worklineCount", worklines},
        {"generation", host_.dataGeneration()},
        {"runtimeStale", stale != nullptr && stale->boolean().value_or(false)},
        {"homeStale", controlInWorkspace("home-read-stale")},
        {"homePreparing", controlInWorkspace("home-preparing")},
        {"errorCode", errorCode()},
    });
  }

  // While waiting for readiness: at most every half second, and only when
  // the readiness changed since the last write.
  void writeProgress() {
    const double now = host_.uptime();
    if (now < nextProgress_) return;
    nextProgress_ = now + 0.5;
    JSONValue current = readiness();
    if (lastProgress_ && *lastProgress_ == current) return;
    try {
      atomicWrite(report_, writeJSON(JSONValue::object({{"phase", "waiting-ready"}, {"readiness", current}})), files_);
    } catch (const std::exception&) {
      // Progress only; the next phase tells.
    }
    lastProgress_ = std::move(current);
  }

  JSONValue normalApplication(int fixedFps) const {
    const auto pet = host_.petContentSize().value_or(NativePerformanceHost::Size{});
    const auto workspace = host_.workspaceContentSize().value_or(NativePerformanceHost::Size{});
    return JSONValue::object({
        {"actualPet", host_.petVisible()},
        {"actualWorkspace", host_.workspaceVisible()},
        {"actualTray", host_.trayVisible()},
        {"fixedRenderFps", fixedFps},
        {"petWidth", pet.width},
        {"petHeight", pet.height},
        {"workspaceWidth", workspace.width},
        {"workspaceHeight", workspace.height},
    });
  }

  // The chat page's messages once it reports exactly the fixture's number.
  std::optional<JSONValue::Array> chatMessages() const {
    const JSONValue* page = observation_.page("brannock");
    if (page == nullptr) return std::nullopt;
    const JSONValue* member = (*page)["messages"];
    const JSONValue::Array* messages = member ? member->array() : nullptr;
    if (messages == nullptr || messages->size() != NativeNormalPerformanceSmoke::fixtureMessages) {
      return std::nullopt;
    }
    return *messages;
  }

  void click(const NativePerformanceControl& control) {
    const NativeRect frame = control.frame();
    if (!host_.clickWorkspace({frame.midX(), frame.midY()})) {
      throw NativeError("performance-owned-mouse-event-unavailable");
    }
  }

  Task<double> pressTab(std::string tab) {
    host_.hideSettings();
    host_.raiseWorkspace();
    const double start = host_.uptime();
    const std::string name = "tab-" + tab;
    if (!controlInWorkspace(name)) throw NativeError("performance-tab-action-unavailable");
    click(*observation_.control(name));
    auto shown = waitUntil([this, &tab] { return selected(tab); });
    co_await shown;
    host_.layoutWorkspace();
    co_return millisecondsBetween(start, host_.uptime());
  }

  Task<double> pressSettings() {
    const double start = host_.uptime();
    if (!controlInWorkspace("settings-gear")) throw NativeError("performance-settings-action-unavailable");
    click(*observation_.control("settings-gear"));
    auto shown = waitUntil([this] {
      if (!host_.settingsWindowVisible() || !host_.settingsVisible()) return false;
      const JSONValue* page = observation_.page("settings");
      if (page == nullptr) return false;
      const JSONValue* section = (*page)["section"];
      return section != nullptr && section->string() != nullptr && *section->string() == host_.settingsPane();
    });
    co_await shown;
    host_.layoutSettings();
    co_return millisecondsBetween(start, host_.uptime());
  }

  NativePerformanceHost& host_;
  NativePerformanceObservation& observation_;
  const std::filesystem::path report_;
  FileCalls& files_;
  double nextProgress_ = 0;
  std::optional<JSONValue> lastProgress_;
};

}  // namespace

Task<void> NativeNormalPerformanceSmoke::run(NativePerformanceHost& host, NativePerformanceObservation& observation,
                                             std::filesystem::path report, bool equivalentSizes,
                                             FileCalls& files) {
  Run run(host, observation, std::move(report), files);
  auto performing = run.perform(equivalentSizes);
  co_await performing;
}

}  // namespace kw
