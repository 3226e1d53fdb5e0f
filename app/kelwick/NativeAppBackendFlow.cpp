#include "app/kelwick/NativeAppBackendFlow.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/kelwick/NativeAppSelfCheckHost.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "app/shell/NativeBackendFlowInput.h"
#include "backend/session/NativeBackendSession.h"
#include "character/render/NativePetRendering.h"
#include "features/voice/NativeSpeech.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "services/SharedEngineProcess.h"
#include "store/NativeStore.h"
#include "store/navigation/NativeWorkbenchTab.h"
#include "support/async/Clock.h"

namespace kw {

namespace {

std::optional<std::string_view> temporaryFolder() {
  if (const char* folder = std::getenv("TMPDIR")) return std::string_view(folder);
  return std::nullopt;
}

// The clock the program's executor sleeps on.
double uptimeSeconds() { return Clock::system().uptimeSeconds(); }

// A helper still running the old business engine; ended ones are reaped
// by the look.
bool legacyEngineRunning() {
  bool running = false;
  for (const auto& owner : SharedEngineProcess::liveOwners()) {
    if (owner->purpose() == SharedEngineProcess::Purpose::legacySource && owner->isRunning()) running = true;
  }
  return running;
}

}  // namespace

class NativeAppBackendFlow::StorePort final : public selfcheck::NativeBackendFlowStore {
 public:
  explicit StorePort(NativeStore& store) : store_(store) {}

  const Published<JSONValue>& snapshot() const override { return store_.snapshot; }
  const Published<std::optional<std::string>>& error() const override { return store_.error(); }
  Task<void> connectSavedBackend() override {
    auto running = store_.connectSavedBackend(true);
    co_await running;
  }
  Task<void> connectBackend(std::string endpoint, std::string token) override {
    auto running = store_.connectBackend(std::move(endpoint), std::move(token));
    co_await running;
  }
  Task<void> requestBackendPairing(std::string endpoint, std::string challengeId, std::string code,
                                   std::string label) override {
    auto running =
        store_.requestBackendPairing(std::move(endpoint), std::move(challengeId), std::move(code), std::move(label));
    co_await running;
  }
  Task<void> completeBackendPairing() override {
    auto running = store_.completeBackendPairing();
    co_await running;
  }
  Task<void> initializeEmptyBackendProfile() override {
    auto running = store_.initializeEmptyBackendProfile();
    co_await running;
  }
  bool isConnected() const override { return store_.isConnected.get(); }
  bool hasPendingPairing() const override { return store_.pendingPairingID().has_value(); }
  bool hasInactiveProfile() const override { return store_.inactiveProfile.get().has_value(); }
  bool inactiveProfileUninitialized() const override {
    const auto& profile = store_.inactiveProfile.get();
    return profile && profile->state == BackendProfileStatus::State::uninitialized;
  }
  std::optional<NativeConnectionFailure> connectionFailure() const override { return store_.connectionFailure; }
  bool legacyEngineRunning() override { return kw::legacyEngineRunning(); }

 private:
  NativeStore& store_;
};

class NativeAppBackendFlow::ProgramPort final : public selfcheck::NativeBackendFlowProgram {
 public:
  ProgramPort(NativeStore& store, NativeSpeech& speech, NativeWorkbenchWindow& window, NativePetRendering& renderer)
      : store_(store), speech_(speech), window_(window), renderer_(renderer) {}

  bool windowVisible() const override { return window_.isVisible(); }
  std::optional<std::string> windowPicture() override { return NativeAppSelfCheckHost::picture(window_); }
  NativePetRendering& renderer() override { return renderer_; }
  bool legacyEngineRunning() override { return kw::legacyEngineRunning(); }

  std::string presentationId() const override { return store_.helpers.resources.id; }
  std::string presentationVersion() const override { return store_.helpers.resources.version; }
  // The helpers of this platform bring no synthesizer of their own.
  bool injectedSynthesizer() const override { return false; }
  std::optional<OnboardingView> onboarding() const override { return store_.onboardingState.get(); }
  bool hasOnboardingWelcome() const override { return store_.onboardingWelcome.get().has_value(); }
  std::optional<ModelSharingConsent> modelSharingConsent() const override { return store_.modelSharingConsent.get(); }
  Task<void> setModelSharingConsent(bool enabled) override {
    auto running = store_.setModelSharingConsent(enabled);
    co_await running;
  }
  Task<void> setOnboardingChapter(std::string chapter) override {
    auto running = store_.setOnboardingChapter(std::move(chapter));
    co_await running;
  }
  Task<void> checkOnboardingBackend() override {
    auto running = store_.checkOnboardingBackend();
    co_await running;
  }
  Task<void> refreshOnboarding() override {
    auto running = store_.refreshOnboarding();
    co_await running;
  }
  Task<void> prepareOnboarding(bool recording) override {
    auto running = store_.prepareOnboarding(recording);
    co_await running;
  }
  Task<void> completeOnboarding() override {
    auto running = store_.completeOnboarding();
    co_await running;
  }
  void setWorkbenchTab(const std::string& tab) override {
    if (const auto parsed = nativeWorkbenchTab(tab)) store_.setWorkbenchTab(*parsed);
  }
  std::int64_t workspacePlaybackRevision() const override { return store_.workspacePlaybackRevision.get(); }
  Task<bool> sendChat(std::string text) override {
    auto running = store_.sendChat(std::move(text), "workspace", false);
    co_return co_await running;
  }
  bool isBusy() const override { return store_.isBusy.get(); }
  std::string lastReply() const override { return store_.lastReply.get(); }
  std::optional<std::string> lastChatTerminalStatus() const override { return store_.lastChatTerminalStatus; }
  std::optional<std::string> lastChatErrorCode() const override { return store_.lastChatErrorCode; }
  Task<JSONValue> chatRequest(std::string name, JSONValue::Object params, std::string role) override {
    auto running = store_.chatRequest(std::move(name), std::move(params), std::move(role));
    co_return co_await running;
  }
  ChatEventHandler onChatEvent() const override { return store_.onChatEvent; }
  void setOnChatEvent(ChatEventHandler handler) override { store_.onChatEvent = std::move(handler); }
  AmbientPlayback onAmbientPlayback() const override { return store_.onAmbientPlayback; }
  void setOnAmbientPlayback(AmbientPlayback playback) override { store_.onAmbientPlayback = std::move(playback); }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    auto running = store_.invoke(std::move(name), std::move(params));
    co_return co_await running;
  }
  Task<void> patchSettings(JSONValue::Object patch) override {
    auto running = store_.patchSettings(std::move(patch));
    co_await running;
  }
  std::optional<std::string> storeError() const override { return store_.error().get(); }
  Task<void> refreshActivityOperations() override {
    auto running = store_.refreshActivityOperations();
    co_await running;
  }
  std::optional<JSONValue> activityReceipt(const std::string& operationId) const override {
    const auto& receipts = store_.activityReceipts.get();
    const auto found = receipts.find(operationId);
    if (found == receipts.end()) return std::nullopt;
    return found->second;
  }
  bool commentDeviceAvailable() const override { return store_.onDeviceCall && store_.backendSession; }
  Task<JSONValue> deviceCall(std::string name, JSONValue::Object params) override {
    auto running = store_.onDeviceCall(std::move(name), std::move(params));
    co_return co_await running;
  }
  std::optional<std::string> bindingGeneration() const override {
    if (!store_.backendSession) return std::nullopt;
    return store_.backendSession->binding().generation;
  }
  Task<std::vector<std::string>> pendingCandidateIds() override {
    const auto session = store_.backendSession;
    std::vector<std::string> ids;
    if (!session) co_return ids;
    auto reading = session->deliveries([](std::string) {});
    for (const BackendDelivery& delivery : co_await reading) ids.push_back(delivery.candidateId);
    co_return ids;
  }

  bool speaking() const override { return speech_.speaking(); }
  std::string lastPlaybackSource() const override { return speech_.lastPlaybackSource(); }
  bool lastSynthesisFailed() const override { return speech_.lastSynthesisFailed(); }
  std::optional<std::string> lastSynthesisFailureCode() const override { return speech_.lastSynthesisFailureCode(); }

 private:
  NativeStore& store_;
  NativeSpeech& speech_;
  NativeWorkbenchWindow& window_;
  NativePetRendering& renderer_;
};

std::unique_ptr<NativeBackendAppFlow> NativeAppBackendFlow::make(const std::vector<std::string>& arguments,
                                                                 const std::filesystem::path& profile,
                                                                 const std::string& keychainService,
                                                                 std::function<void()> terminate) {
  auto input = NativeBackendFlowInput::read(arguments, profile, temporaryFolder());
  if (!input) return nullptr;
  // Without intermediate folders, and never into an existing one: a report
  // folder holds exactly one run.
  if (!std::filesystem::create_directory(input->directory)) {
    throw std::filesystem::filesystem_error("the report folder exists already", input->directory,
                                            std::make_error_code(std::errc::file_exists));
  }
  selfcheck::NativeBackendFlowSetup setup;
  setup.directory = input->directory;
  setup.input = input->input;
  setup.pairingInput = input->pairingInput;
  setup.profile = profile;
  setup.keychainService = keychainService;
  setup.cleanupRequested = input->cleanupRequested;
  setup.pairingOnly = input->pairingOnly;
  setup.chatRequested = input->chatRequested;
  setup.domainsRequested = input->domainsRequested;
  setup.reviewRequested = input->reviewRequested;
  return std::make_unique<NativeAppBackendFlow>(std::move(setup), std::move(terminate));
}

NativeAppBackendFlow::NativeAppBackendFlow(selfcheck::NativeBackendFlowSetup setup, std::function<void()> terminate)
    : flow_(std::move(setup), std::move(terminate), uptimeSeconds) {}

NativeAppBackendFlow::~NativeAppBackendFlow() = default;

bool NativeAppBackendFlow::cleanupRequested() const { return flow_.setup().cleanupRequested; }

Task<void> NativeAppBackendFlow::cleanup() {
  // The same keychain as the store's connection would use for this profile.
  auto keychain = std::make_shared<platform::SecretServiceItemStore>(
      platform::SecretServiceItemStore::lockFileOf(flow_.setup().profile));
  auto running = flow_.cleanup(std::move(keychain));
  co_await running;
}

Task<void> NativeAppBackendFlow::connect(NativeStore& store) {
  store_ = std::make_unique<StorePort>(store);
  auto running = flow_.connect(*store_);
  co_await running;
}

void NativeAppBackendFlow::connectionFailed(std::exception_ptr error) { flow_.connectionFailed(error); }

Task<void> NativeAppBackendFlow::run(NativeStore& store, NativeSpeech& speech, NativeWorkbenchWindow& window,
                                     NativePetRendering& renderer) {
  ProgramPort program(store, speech, window, renderer);
  auto running = flow_.run(program);
  co_await running;
}

}  // namespace kw
