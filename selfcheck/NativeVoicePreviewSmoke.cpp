#include "selfcheck/NativeVoicePreviewSmoke.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "selfcheck/NativeSelfCheckHost.h"
#include "selfcheck/NativeSmokeReport.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"

namespace kw {

using namespace std::chrono_literals;

namespace {

void setStatus(smoke::Report& report, const std::string& key, const JSONValue& answer) {
  if (const JSONValue* status = answer.find("status"); status != nullptr && status->isString()) {
    report[key] = *status;
  }
}

}  // namespace

Task<void> NativeVoicePreviewSmoke::run(NativeSelfCheckHost& host, std::filesystem::path folder, bool exitAfterSmoke) {
  host.openSettings("speech");
  smoke::Report report;
  report["engineConnected"] = host.isConnected();
  report["startupError"] = host.storeError().value_or("");

  // The end of any speech that played to its end, not only the preview's:
  // the speech output tells no more.
  auto completedAt = std::make_shared<std::optional<double>>();
  NativeSelfCheckHost::SpeechCompletion kept = host.speechCompletion();
  host.setSpeechCompletion([kept, completedAt, &host](bool flag) {
    if (kept) kept(flag);
    *completedAt = host.uptime();
  });

  try {
    const double requested = host.uptime();
    host.previewPhase("preview-request");
    auto previewing = host.invoke("voice.preview", {{"text", "Owned preview PCM"}});
    const JSONValue accepted = co_await previewing;
    report["previewAccepted"] = accepted.boolean().value_or(false);

    const double waitStart = host.uptime();
    while (!*completedAt && host.uptime() < waitStart + pcmWaitSeconds) {
      auto polling = sleep(10ms);
      co_await polling;
    }
    if (!*completedAt) throw NativeError("Preview PCM did not finish");
    const double completed = **completedAt;
    host.previewPhase("pcm-complete");
    report["actualSynthesisAndPcmSeconds"] = completed - requested;
    report["actualBubbleAtPcmCompletion"] = host.bubbleVisible();

    auto status = host.invoke("voice.preview.status", {});
    const JSONValue atCompletion = co_await status;
    setStatus(report, "statusAtPcmCompletion", atCompletion);
    auto again = host.invoke("voice.preview", {});
    const JSONValue held = co_await again;
    if (held.isBool()) report["heldPreviewRequestAccepted"] = *held.boolean();
    auto statusAfter = host.invoke("voice.preview.status", {});
    const JSONValue afterHeld = co_await statusAfter;
    setStatus(report, "statusAfterHeldRequest", afterHeld);
    auto stopping = host.invoke("voice.preview.stop", {});
    co_await stopping;
    report["actualBubbleAfterIdlePreviewStop"] = host.bubbleVisible();

    while (host.bubbleVisible() && host.uptime() - completed < holdWaitSeconds) {
      auto polling = sleep(10ms);
      co_await polling;
    }
    report["actualPreviewHoldSeconds"] = host.uptime() - completed;
    host.previewPhase("hold-complete");
    report["actualBubbleAfterHold"] = host.bubbleVisible();

    const JSONValue settings = host.settings();
    const JSONValue* mode = settings.find("speechOutputMode");
    if (mode != nullptr && mode->isString() && *mode->string() == "placeholder") {
      auto starting = host.settingsPreviewToggle();
      co_await starting;
      report["actualSettingsGestureStartedAudio"] = host.speaking();
      auto stoppingToggle = host.settingsPreviewToggle();
      co_await stoppingToggle;
      report["actualSettingsToggleStoppedAudio"] = !host.speaking();

      host.stopSpeech();
      auto restarting = host.settingsPreviewToggle();
      co_await restarting;
      host.openSettings("brannock");
      const double left = host.uptime();
      while (host.speaking() && host.uptime() - left < disappearWaitSeconds) {
        auto polling = sleep(10ms);
        co_await polling;
      }
      report["actualSettingsDisappearStoppedAudio"] = !host.speaking();

      host.stopSpeech();
      host.openSettings("speech");
      auto settling = sleep(100ms);
      co_await settling;
      auto beforeClose = host.settingsPreviewToggle();
      co_await beforeClose;
      host.closeSettings();
      report["actualSettingsWindowCloseStoppedAudio"] = !host.speaking();

      try {
        auto afterClose = host.invoke("voice.preview", {});
        co_await afterClose;
        report["settingsWindowCloseRevokedCapability"] = false;
      } catch (...) {
        report["settingsWindowCloseRevokedCapability"] = true;
      }
    }
  } catch (...) {
    report["previewError"] = smoke::errorText(std::current_exception());
  }
  host.setSpeechCompletion(std::move(kept));
  smoke::finish(host, report, folder, exitAfterSmoke);
}

}  // namespace kw
