#include "selfcheck/NativeSharedScopeSmoke.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "selfcheck/NativeSelfCheckHost.h"
#include "selfcheck/NativeSmokeReport.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"

namespace kw {

using namespace std::chrono_literals;

namespace {

// What the run's hooks see of the chat while it sleeps.
struct ChatWatch {
  std::optional<std::string> startedID;
  std::optional<std::string> doneID;
  int doneCount = 0;
  int composerSends = 0;
};

std::optional<std::string> eventID(const JSONValue& event) {
  const JSONValue* id = event.find("id");
  if (id != nullptr && id->isString()) return *id->string();
  return std::nullopt;
}

// The store's own hooks, kept while the run's stand in front of them.
class ChainedHooks {
 public:
  ChainedHooks(NativeSelfCheckHost& host, std::shared_ptr<ChatWatch> watch)
      : host_(host), event_(host.onChatEvent()), send_(host.onComposerSend()) {
    host.setOnChatEvent([watch, kept = event_](const JSONValue& event) {
      const JSONValue* type = event.find("type");
      if (type != nullptr && type->isString()) {
        if (*type->string() == "started") {
          watch->startedID = eventID(event);
        } else if (*type->string() == "done") {
          watch->doneCount += 1;
          watch->doneID = eventID(event);
        }
      }
      if (kept) kept(event);
    });
    host.setOnComposerSend([watch, kept = send_] {
      watch->composerSends += 1;
      if (kept) kept();
    });
  }
  ~ChainedHooks() { restore(); }
  ChainedHooks(const ChainedHooks&) = delete;
  ChainedHooks& operator=(const ChainedHooks&) = delete;

  void restore() {
    if (restored_) return;
    restored_ = true;
    host_.setOnChatEvent(event_);
    host_.setOnComposerSend(send_);
  }

 private:
  NativeSelfCheckHost& host_;
  NativeSelfCheckHost::ChatEventHook event_;
  std::function<void()> send_;
  bool restored_ = false;
};

[[noreturn]] void failed() { throw NativeError("normal_scope_smoke_failed"); }

}  // namespace

Task<void> NativeSharedScopeSmoke::run(NativeSelfCheckHost& host, std::filesystem::path folder, bool exitAfterSmoke) {
  smoke::Report report;
  report["engineConnected"] = host.isConnected();
  report["error"] = nullptr;
  JSONValue::Object scopes;
  auto watch = std::make_shared<ChatWatch>();
  std::unique_ptr<ChainedHooks> hooks;
  try {
    if (!smoke::parentFolderName(host.profileRoot()).starts_with(profilePrefix) || !host.isConnected()) failed();
    scopes["actualPetVisible"] = host.petVisible();
    scopes["actualWorkspaceVisible"] = host.workspaceVisible();

    auto setting = host.chatRequest("chat.draft.set", {{"text", draft}}, "workspace");
    co_await setting;
    auto getting = host.chatRequest("chat.draft.get", {}, "workspace");
    const JSONValue readBack = co_await getting;
    scopes["workspaceDraftRoundtrip"] = readBack.isString() && *readBack.string() == draft;

    hooks = std::make_unique<ChainedHooks>(host, watch);
    host.setChatDraft(message);
    const double waitStart = host.uptime();
    while (!host.composerSendFrame()) {
      if (host.uptime() - waitStart >= sendButtonWaitSeconds) failed();
      host.layoutWorkspace();
      auto polling = sleep(20ms);
      co_await polling;
    }
    auto settling = sleep(150ms);
    co_await settling;
    const auto frame = host.composerSendFrame();
    if (!frame || !host.clickWorkspace({frame->midX(), frame->midY()})) failed();
    scopes["nativeComposerPressed"] = watch->composerSends == 1;

    const double replyStart = host.uptime();
    bool speech = false;
    bool bubble = false;
    bool text = false;
    const auto sameTurn = [&watch] { return watch->startedID && watch->doneID && *watch->startedID == *watch->doneID; };
    for (;;) {
      if (host.uptime() - replyStart >= replyWaitSeconds) break;
      if (sameTurn()) {
        speech = speech || host.speaking();
        bubble = bubble || host.bubbleVisible();
        text = text || host.bubbleMainText().find(reply) != std::string::npos;
      }
      if (watch->doneCount == 1 && speech && bubble && text) break;
      auto polling = sleep(20ms);
      co_await polling;
    }
    report["normalScopeDoneCount"] = static_cast<std::int64_t>(watch->doneCount);
    report["normalScopeSpeechObserved"] = speech;
    report["normalScopeBubbleObserved"] = bubble;
    report["normalScopeCompleteTextObserved"] = text;
    scopes["petReplyDelivered"] = watch->doneCount == 1 && sameTurn() && speech && bubble && text;

    const std::int64_t revision = host.workspacePlaybackRevision();
    host.setRequestedPetVisible(false);
    host.setChatSurface("pet", false);
    host.applyBrannockPresence();
    scopes["petHideReleasedPlayback"] =
        !host.petVisible() && !host.speaking() && !host.bubbleVisible() && host.workspacePlaybackRevision() > revision;

    host.closeWorkspace();
    bool revoked = false;
    try {
      host.localVoiceAuthorization("workspace");
    } catch (const NativeError& refused) {
      revoked = !host.workspaceVisible() && refused.message() == "chat-surface-unavailable";
    } catch (...) {
    }
    scopes["workspaceCloseRevokedLocalVoice"] = revoked;
    if (host.storeError()) report["error"] = "normal_scope_store_error";
    hooks->restore();
  } catch (...) {
    // The hooks go back before anything else is recorded.
    if (hooks) hooks->restore();
    report["sharedScopeError"] = "normal_scope_smoke_failed";
  }
  report["normalScopes"] = std::move(scopes);
  smoke::makeFolder(folder);
  if (const auto bytes = smoke::serialise(report)) {
    try {
      atomicWrite(folder / "smoke.json", *bytes);
    } catch (const std::exception&) {
    }
  }
  if (exitAfterSmoke) host.terminate();
}

}  // namespace kw
