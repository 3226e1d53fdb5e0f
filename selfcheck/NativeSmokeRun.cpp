#include "selfcheck/NativeSmokeRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

#include "character/render/NativePetRendering.h"
#include "selfcheck/NativeControlsSmoke.h"
#include "selfcheck/NativeOCRCaptureChecks.h"
#include "selfcheck/NativeSelfCheckHost.h"
#include "selfcheck/NativeSharedScopeSmoke.h"
#include "selfcheck/NativeVoicePreviewSmoke.h"

namespace kw {

using namespace std::chrono_literals;

Task<void> NativeSmokeRun::run(NativeSelfCheckHost& host, std::filesystem::path folder, NativeSmokeSwitches switches) {
  // A relative folder is the current folder's; should even that not be
  // known, the writes below fail and are ignored like any other.
  std::error_code unknown;
  if (auto absolute = std::filesystem::absolute(folder, unknown); !unknown) folder = std::move(absolute);
  smoke::makeFolder(folder);
  if (switches.sharedScope) {
    auto running = NativeSharedScopeSmoke::run(host, folder, switches.exitAfterSmoke);
    co_await running;
    co_return;
  }
  // Elsewhere the switch is taken as absent: the preview run plays sound
  // and changes the speech settings' state, which only its own test
  // profile may see.
  if (switches.sharedPreview && smoke::parentFolderName(host.profileRoot()).starts_with(sharedPreviewPrefix)) {
    auto running = NativeVoicePreviewSmoke::run(host, folder, switches.exitAfterSmoke);
    co_await running;
    co_return;
  }
  // The launch's first frames and the store's first answers settle.
  auto settling = smoke::pause(1500ms);
  co_await settling;
  smoke::Report report = baseReport(host);
  if (switches.gridControls) {
    auto running = NativeControlsSmoke::run(host, folder, switches.exitAfterSmoke, std::move(report));
    co_await running;
    co_return;
  }
  auto running = full(host, folder, switches, std::move(report));
  co_await running;
}

smoke::Report NativeSmokeRun::baseReport(NativeSelfCheckHost& host) {
  smoke::Report report = host.renderer().diagnostics();
  report["nativeWindow"] = true;
  report["nativeWorkbench"] = true;
  report["engineConnected"] = host.isConnected();
  return report;
}

namespace {

// A view side in whole points, as the sample grid counts them.
std::int64_t wholePoints(double side) {
  if (!std::isfinite(side) || side <= 0) return 0;
  return static_cast<std::int64_t>(std::min(side, 1e9));
}

std::uint8_t interiorAlpha(NativeSelfCheckHost& host) {
  const std::int64_t width = wholePoints(host.rendererViewWidth());
  const std::int64_t height = wholePoints(host.rendererViewHeight());
  std::uint8_t largest = 0;
  for (std::int64_t x = 10; x < width; x += 20) {
    for (std::int64_t y = 10; y < height; y += 20) {
      largest = std::max(largest, host.renderer().pixelAlpha({static_cast<double>(x), static_cast<double>(y)}));
    }
  }
  return largest;
}

}  // namespace

Task<void> NativeSmokeRun::full(NativeSelfCheckHost& host, std::filesystem::path folder, NativeSmokeSwitches switches,
                                smoke::Report report) {
  NativePetRendering& renderer = host.renderer();
  try {
    auto reading = host.permissions();
    const JSONValue permissions = co_await reading;
    if (auto kept = smoke::plain(permissions)) report["actualOsPermissions"] = std::move(*kept);
  } catch (...) {
    // Never fails but for a quit cancelling the run: the member stays out.
  }
  const auto identifier = host.bundleIdentifier();
  report["actualBundleIdentifier"] = identifier ? JSONValue(*identifier) : JSONValue();
  // There is no separate engine process whose guardian could be named.
  report["engineGuardianPID"] = nullptr;
  report["profileRoot"] = host.profileRoot().string();
  report["petVisible"] = host.petVisible();
  report["cornerAlpha"] = static_cast<int>(renderer.pixelAlpha({2, 2}));
  report["modelSnapshot"] = renderer.saveSnapshot(folder / "brannock-native.png");
  report["interiorAlpha"] = static_cast<int>(interiorAlpha(host));

  host.applyPetVisibility(false, "presence");
  report["hiddenDiagnosticsBefore"] = renderer.diagnostics();
  auto hidden = smoke::pause(200ms);
  co_await hidden;
  report["hiddenDiagnosticsAfter"] = renderer.diagnostics();
  host.applyPetVisibility(true, "presence");

  host.snapshot(NativeSelfCheckHost::View::workbench, folder / "workbench-native.png");

  const JSONValue catalog = renderer.parameterCatalog();
  if (const auto* parameters = catalog.find("parameters"); parameters != nullptr && parameters->isArray()) {
    report["hostParameterCatalogCount"] = static_cast<std::int64_t>(parameters->array()->size());
  }
  try {
    auto asking = host.deviceInvoke("window.launchAtLogin.status", {});
    const JSONValue status = co_await asking;
    if (auto kept = smoke::plain(status)) report["hostLoginItemStatus"] = std::move(*kept);
  } catch (...) {
  }
  try {
    auto asking = host.invoke("device.capture.health", {});
    const JSONValue health = co_await asking;
    if (auto kept = smoke::plain(health)) report["hostCaptureHealth"] = std::move(*kept);
  } catch (...) {
  }

  // The mouth held open is one unit: a failed step skips the rest of it,
  // the release included, since a hold that never began has nothing to
  // release.
  try {
    renderer.parameterAction({{"type", "set-hold"}, {"id", "ParamMouthOpenY"}, {"enabled", true}});
    renderer.parameterAction({{"id", "ParamMouthOpenY"}, {"value", 0.55}});
    auto holding = smoke::pause(150ms);
    co_await holding;
    const JSONValue::Object diagnostics = renderer.diagnostics();
    if (const auto found = diagnostics.find("mouthOpen"); found != diagnostics.end()) {
      report["hostHeldMouth"] = found->second;
    }
    renderer.parameterAction({{"type", "reset-all"}});
  } catch (...) {
    report["hostParamError"] = smoke::errorText(std::current_exception());
  }

  host.setBubbleTexts("", "");
  host.revealBubble("Native Brannock reply", false, 0.1);
  auto revealing = smoke::pause(350ms);
  co_await revealing;
  host.revealBubble("Brannock aside", true, 0.1);
  auto aside = smoke::pause(250ms);
  co_await aside;
  report["hostBubbleMain"] = host.bubbleMainText();
  report["hostBubbleAside"] = host.bubbleAsideText();

  if (host.canSnapshot(NativeSelfCheckHost::View::bubble)) {
    // The hover pictures the controls as they stand, not a frame later.
    auto frameCallback = renderer.onFrame();
    renderer.setOnFrame(nullptr);
    host.hover({175, 35});
    host.snapshot(NativeSelfCheckHost::View::petControls, folder / "pet-controls-native.png");
    host.snapshot(NativeSelfCheckHost::View::bubble, folder / "bubble-native.png");
    report["hostBubbleSnapshot"] = true;
    renderer.setOnFrame(std::move(frameCallback));
  }
  host.hideBubble("expired", "withdrawn");

  auto checking = NativeOCRCaptureChecks::run(host, folder, switches.systemCapture, report);
  co_await checking;

  const auto error = host.storeError();
  report["error"] = error ? JSONValue(*error) : JSONValue();
  smoke::finish(host, report, folder, switches.exitAfterSmoke);
}

}  // namespace kw
