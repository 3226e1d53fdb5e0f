#include "selfcheck/NativeBackendAppFlow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendBinding.h"
#include "backend/vault/BackendConnectionCredential.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/FakeItemStore.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/backend/vault/VaultTesting.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::selfcheck {
namespace {

using kw::testing::JoinedJobThreads;
using kw::testing::TemporaryFolder;
using namespace std::chrono_literals;

double secondsOf(const ManualExecutor& executor) {
  return std::chrono::duration<double>(executor.now().time_since_epoch()).count();
}

// A flow over a report folder and a profile in a temporary folder, on a
// manual executor whose clock is the flow's.
class FlowFixture : public ::testing::Test {
 public:
  ManualExecutor executor;
  TemporaryFolder folder;
  int terminations = 0;
  NativeBackendFlowSetup setup;

  FlowFixture() {
    setup.directory = folder.path() / "report";
    setup.profile = folder.path() / "profile";
    setup.keychainService = "Kelwick";
    std::filesystem::create_directory(setup.directory);
    std::filesystem::create_directory(setup.profile);
  }

  std::unique_ptr<NativeBackendAppFlow> makeFlow() {
    return std::make_unique<NativeBackendAppFlow>(
        setup, [this] { ++terminations; }, [this] { return secondsOf(executor); });
  }

  JSONValue report() const {
    const auto file = setup.directory / "backend-flow.json";
    if (!std::filesystem::exists(file)) return JSONValue();
    return parseJSON(kw::testing::readFile(file));
  }

  // Runs a task to its end in virtual time (at most `limit`).
  template <class T>
  TaskHandle<T> drive(Task<T> task, std::chrono::milliseconds limit = 300s) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    for (auto waited = 0ms; !handle.isDone() && waited < limit; waited += 10ms) executor.advance(10ms);
    EXPECT_TRUE(handle.isDone());
    return handle;
  }
};

// --- The report and what it may say ---

TEST(BackendFlowSafeCodes, OnlyCodesWithoutUserDataPass) {
  struct Case {
    std::string text;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"unauthorized", "unauthorized"},
      {"not_found", "not_found"},
      {"onboarding_health_expired", "onboarding_health_expired"},
      {"cancelled", "cancelled"},
      {"backend_domain_not_implemented:matters.distribution", "backend_domain_not_implemented:matters.distribution"},
      {"backend_domain_not_implemented:character.headpat", "backend_domain_not_implemented:character.headpat"},
      {"backend_domain_not_implemented:memory.export", "ui_error"},
      {"backend_domain_not_implemented:", "ui_error"},
      {"The server at host.example said no to Alice", "ui_error"},
      {"Unauthorized", "ui_error"},
      {"unauthorized ", "ui_error"},
      {"", "ui_error"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeBackendAppFlow::safeUIErrorCode(c.text), c.code) << c.text;
}

TEST(BackendFlowStaleDomains, OnlyJSONTrueMarksADomainStale) {
  const JSONValue snapshot = parseJSON(R"({"refreshStatus": {
      "settings": {"stale": true},
      "permissions": {"stale": true},
      "character": {"stale": "true"},
      "modelConfiguration": {"stale": 1},
      "history": {"stale": true}}})");
  EXPECT_EQ(NativeBackendAppFlow::staleUIDomains(snapshot), (std::vector<std::string>{"permissions", "settings"}));
  EXPECT_TRUE(NativeBackendAppFlow::staleUIDomains(parseJSON(R"({"refreshStatus": {"character": {}}})")).empty());
  EXPECT_TRUE(NativeBackendAppFlow::staleUIDomains(parseJSON(R"({"refreshStatus": []})")).empty());
  EXPECT_TRUE(NativeBackendAppFlow::staleUIDomains(JSONValue()).empty());
}

// A store whose published values the tests set, and whose connection
// commands do what each test scripts.
class FakeFlowStore final : public NativeBackendFlowStore {
 public:
  WillChangeSignal willChange;
  Published<JSONValue> snapshotValue{willChange, JSONValue(JSONValue::Object{})};
  Published<std::optional<std::string>> errorValue{willChange, std::nullopt};

  bool connected = false;
  bool pendingPairing = false;
  bool inactiveProfile = false;
  bool uninitialized = false;
  bool legacyEngine = false;
  std::optional<NativeConnectionFailure> failure;
  std::vector<std::string> calls;
  std::vector<double> completionTimes;
  std::function<double()> clock;

  std::function<void()> onConnectSaved;
  std::function<void()> onRequest;
  std::function<void(int attempt)> onComplete;
  std::function<void()> onInitialize;

  const Published<JSONValue>& snapshot() const override { return snapshotValue; }
  const Published<std::optional<std::string>>& error() const override { return errorValue; }

  Task<void> connectSavedBackend() override {
    calls.push_back("connectSavedBackend");
    if (onConnectSaved) onConnectSaved();
    co_return;
  }
  Task<void> connectBackend(std::string endpoint, std::string token) override {
    calls.push_back("connectBackend " + endpoint + " " + token);
    connected = true;
    co_return;
  }
  Task<void> requestBackendPairing(std::string endpoint, std::string challengeId, std::string code,
                                   std::string label) override {
    calls.push_back("requestBackendPairing " + endpoint + " " + challengeId + " " + code + " " + label);
    if (onRequest) onRequest();
    co_return;
  }
  Task<void> completeBackendPairing() override {
    completionTimes.push_back(clock());
    if (onComplete) onComplete(static_cast<int>(completionTimes.size()));
    co_return;
  }
  Task<void> initializeEmptyBackendProfile() override {
    calls.push_back("initializeEmptyBackendProfile");
    if (onInitialize) onInitialize();
    co_return;
  }
  bool isConnected() const override { return connected; }
  bool hasPendingPairing() const override { return pendingPairing; }
  bool hasInactiveProfile() const override { return inactiveProfile; }
  bool inactiveProfileUninitialized() const override { return uninitialized; }
  std::optional<NativeConnectionFailure> connectionFailure() const override { return failure; }
  bool legacyEngineRunning() override { return legacyEngine; }
};

TEST_F(FlowFixture, EveryReportCarriesWhatTheStoreShowedAndNoFreeText) {
  auto flow = makeFlow();
  FakeFlowStore store;
  store.snapshotValue.set(parseJSON(R"({"refreshStatus": {"character": {"stale": true}}})"));
  flow->writeReport();
  EXPECT_EQ(report(), parseJSON(R"({"observedUIDomains": [], "observedUIErrors": [], "uiComplete": true})"));

  // Current values count, and so does everything published later, even
  // once the store shows something else again.
  store.errorValue.set("unauthorized; Alice's token was refused");
  flow->observe(store);
  store.snapshotValue.set(parseJSON(R"({"refreshStatus": {"settings": {"stale": true}}})"));
  store.snapshotValue.set(JSONValue(JSONValue::Object{}));
  store.errorValue.set(std::nullopt);
  store.errorValue.set("backend_domain_not_implemented:matters.enable");
  flow->writeReport();
  const JSONValue written = report();
  EXPECT_EQ(*written.find("observedUIDomains"), parseJSON(R"(["character", "settings"])"));
  EXPECT_EQ(*written.find("observedUIErrors"),
            parseJSON(R"(["backend_domain_not_implemented:matters.enable", "ui_error", "unauthorized"])"));
  EXPECT_EQ(*written.find("uiComplete"), JSONValue(false));
  EXPECT_EQ(kw::testing::readFile(setup.directory / "backend-flow.json").find("Alice"), std::string::npos);

  // The flow's observation ends with the flow.
  flow.reset();
  store.errorValue.set("unauthorized");
}

TEST_F(FlowFixture, AReportThatCannotBeWrittenStopsNothing) {
  auto flow = makeFlow();
  std::filesystem::remove_all(setup.directory);
  flow->writeReport();
  EXPECT_FALSE(std::filesystem::exists(setup.directory));
}

// --- Clean-up ---

class CleanupFixture : public FlowFixture {
 public:
  std::shared_ptr<platform::FakeItemStore> keychain = std::make_shared<platform::FakeItemStore>();
  JoinedJobThreads threads;

  ~CleanupFixture() override { threads.join(); }

  // The vault the store's connection makes for this profile.
  std::shared_ptr<KeychainBackendStore> storeVault() {
    return KeychainBackendStore::make(setup.keychainService,
                                      KeychainBackendStore::profileNamespace(setup.profile.string()), keychain,
                                      threads.launcher());
  }

  template <class T>
  T await(Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    EXPECT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    return handle.get();
  }

  std::filesystem::path bindingFile() const { return setup.profile / "native-client" / "backend-binding.json"; }

  void writeBinding(const std::string& bytes) {
    std::filesystem::create_directories(bindingFile().parent_path());
    kw::testing::writeFile(bindingFile(), bytes);
  }

  JSONValue runCleanup() {
    auto flow = makeFlow();
    auto handle = spawn(executor, flow->cleanup(keychain, threads.launcher()));
    EXPECT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(terminations, 1);
    return report();
  }
};

BackendBinding fixtureBinding() {
  return BackendBinding{"https://backend.example", "srv", "acct", "dev", "gen1"};
}

TEST_F(CleanupFixture, AProfileWithoutBindingOrRecordsIsCleanAtOnce) {
  const JSONValue written = runCleanup();
  EXPECT_EQ(written.text("cleanupStage", ""), "connection_credentials");
  EXPECT_EQ(*written.find("ok"), JSONValue(true));
  EXPECT_EQ(*written.find("fixtureCredentialsCleared"), JSONValue(true));
  EXPECT_EQ(written.find("errorCode"), nullptr);
}

TEST_F(CleanupFixture, RemovesTheBindingItsRecordsAndTheProfilesConnectionRecords) {
  const BackendBinding binding = fixtureBinding();
  auto vault = storeVault();
  await(vault->saveSession(binding, "secret-token"));
  await(vault->saveConnectionCredential(
      BackendConnectionCredential::make("https://backend.example", "srv", "acct", "dev", std::string(43, 'k'))));
  // Another profile's items stay.
  auto neighbour = KeychainBackendStore::make(setup.keychainService,
                                              KeychainBackendStore::profileNamespace((folder.path() / "other").string()),
                                              keychain, threads.launcher());
  await(neighbour->saveSession(binding, "neighbour-token"));
  // Exactly as large as a binding file may be.
  std::string bytes = writeJSON(binding.json());
  bytes.append(16384 - bytes.size(), ' ');
  writeBinding(bytes);

  const JSONValue written = runCleanup();
  EXPECT_EQ(*written.find("ok"), JSONValue(true));
  EXPECT_FALSE(std::filesystem::exists(bindingFile()));
  EXPECT_EQ(await(vault->session(binding)), std::nullopt);
  EXPECT_EQ(await(vault->connectionCredential()), std::nullopt);
  EXPECT_EQ(await(neighbour->session(binding)), std::optional<std::string>("neighbour-token"));
}

TEST_F(CleanupFixture, FailuresKeepTheirStageAndCode) {
  struct Case {
    std::string name;
    std::function<void(CleanupFixture&)> arrange;
    std::string stage;
    std::string code;
    std::optional<std::int64_t> osStatus;
  };
  const std::vector<Case> cases = {
      {"too large",
       [](CleanupFixture& f) {
         std::string bytes = writeJSON(fixtureBinding().json());
         bytes.append(16385 - bytes.size(), ' ');
         f.writeBinding(bytes);
       },
       "binding_attributes", "backend_flow_cleanup_failed", std::nullopt},
      {"not a file",
       [](CleanupFixture& f) { std::filesystem::create_directories(f.bindingFile()); }, "binding_attributes",
       "backend_flow_cleanup_failed", std::nullopt},
      {"not JSON", [](CleanupFixture& f) { f.writeBinding("{\"endpoint\":"); }, "binding_decode",
       "invalid_saved_binding", std::nullopt},
      {"not a binding", [](CleanupFixture& f) { f.writeBinding(R"({"endpoint": "https://b.example"})"); },
       "binding_decode", "invalid_saved_binding", std::nullopt},
      {"vault refuses",
       [](CleanupFixture& f) {
         f.writeBinding(writeJSON(fixtureBinding().json()));
         f.keychain->fail(platform::FakeItemStore::Call::list, -25293, platform::FakeItemStore::anyAccount(), 100);
         f.keychain->fail(platform::FakeItemStore::Call::removeIfTag, -25293, platform::FakeItemStore::anyAccount(),
                          100);
         f.keychain->fail(platform::FakeItemStore::Call::remove, -25293, platform::FakeItemStore::anyAccount(),
                          100);
       },
       "vault_clear", "vault_access_failed", -25293},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CleanupFixture* self = this;
    std::filesystem::remove_all(setup.profile / "native-client");
    std::filesystem::remove(setup.directory / "backend-flow.json");
    terminations = 0;
    c.arrange(*self);
    const JSONValue written = runCleanup();
    EXPECT_EQ(*written.find("ok"), JSONValue(false));
    EXPECT_EQ(written.text("cleanupStage", ""), c.stage);
    EXPECT_EQ(written.text("errorCode", ""), c.code);
    if (c.osStatus) {
      ASSERT_NE(written.find("osStatus"), nullptr);
      EXPECT_EQ(*written.find("osStatus"), JSONValue(*c.osStatus));
    } else {
      EXPECT_EQ(written.find("osStatus"), nullptr);
    }
    EXPECT_EQ(written.find("fixtureCredentialsCleared"), nullptr);
  }
}

// --- The connection step ---

class ConnectFixture : public FlowFixture {
 public:
  std::unique_ptr<FakeFlowStore> store;
  std::unique_ptr<NativeBackendAppFlow> flow;

  ConnectFixture() { reset(); }

  // A fresh store and command line, as for another launch.
  void reset() {
    store = std::make_unique<FakeFlowStore>();
    store->clock = [this] { return secondsOf(executor); };
    store->onConnectSaved = [this] { store->connected = true; };
    setup.input.reset();
    setup.pairingInput = setup.pairingOnly = setup.chatRequested = false;
    terminations = 0;
    std::filesystem::remove(setup.directory / "backend-flow.json");
  }

  void input(bool pairing, const std::string& bytes) {
    const auto file = folder.path() / "input.json";
    kw::testing::writeFile(file, bytes);
    setup.input = file;
    setup.pairingInput = pairing;
    setup.chatRequested = !setup.pairingOnly;
  }

  static std::string invitation(const std::string& code = "12345678") {
    return R"({"endpoint": "https://backend.example", "challengeId": "challenge-0123456789ab", "code": ")" + code + R"("})";
  }

  // A pairing whose request leaves a pending pairing.
  void pairing(bool only) {
    setup.pairingOnly = only;
    input(true, invitation());
    store->onRequest = [this] { store->pendingPairing = true; };
  }

  // Connects; a failure is reported as the program does. The report of a
  // failure, or null when the step succeeded.
  JSONValue connect() {
    flow = makeFlow();
    auto handle = drive(flow->connect(*store));
    try {
      handle.get();
      return JSONValue();
    } catch (...) {
      flow->connectionFailed(std::current_exception());
      EXPECT_EQ(terminations, 1);
      return report();
    }
  }

  bool called(const std::string& call) const {
    return std::find(store->calls.begin(), store->calls.end(), call) != store->calls.end();
  }
};

TEST_F(ConnectFixture, TheModesBindTheStoreAsTheCommandLineAsks) {
  struct Case {
    std::string name;
    std::function<void(ConnectFixture&)> arrange;
    std::string mode;
    std::string call;
  };
  const std::vector<Case> cases = {
      {"restored", [](ConnectFixture&) {}, "restored", "connectSavedBackend"},
      {"restored with chat", [](ConnectFixture& f) { f.setup.chatRequested = true; }, "restored-chat",
       "connectSavedBackend"},
      {"token", [](ConnectFixture& f) { f.input(false, R"({"endpoint": "https://b.example", "token": "t1"})"); },
       "controlled-dev-token", "connectBackend https://b.example t1"},
      {"pairing",
       [](ConnectFixture& f) {
         f.pairing(false);
         f.store->onComplete = [&f](int) { f.store->inactiveProfile = f.store->uninitialized = true; };
         f.store->onInitialize = [&f] { f.store->connected = true; };
       },
       "pairing", "initializeEmptyBackendProfile"},
      {"pairing only",
       [](ConnectFixture& f) {
         f.pairing(true);
         f.store->onComplete = [&f](int) { f.store->inactiveProfile = f.store->uninitialized = true; };
       },
       "pairing-only", "requestBackendPairing https://backend.example challenge-0123456789ab 12345678 Owned Mac App acceptance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.arrange(*this);
    EXPECT_TRUE(connect().isNull());
    const auto& facts = flow->facts();
    EXPECT_EQ(facts.at("mode"), JSONValue(c.mode));
    EXPECT_TRUE(called(c.call));
    if (setup.pairingOnly) {
      EXPECT_EQ(facts.at("pairingCompleted"), JSONValue(true));
      EXPECT_EQ(facts.at("connected"), JSONValue(false));
      EXPECT_EQ(facts.at("inactiveProfileObserved"), JSONValue(true));
      EXPECT_EQ(facts.count("restoredConnection"), 0U);
    } else {
      EXPECT_EQ(facts.at("restoredConnection"), JSONValue(!setup.input.has_value()));
      EXPECT_EQ(facts.at("businessEngineAbsent"), JSONValue(true));
    }
    if (c.mode == "pairing") {
      EXPECT_EQ(facts.at("emptyProfileActivated"), JSONValue(true));
    }
    // Nothing is written until the run reports.
    EXPECT_FALSE(std::filesystem::exists(setup.directory / "backend-flow.json"));
    EXPECT_EQ(terminations, 0);
  }
}

TEST_F(ConnectFixture, BadInputFilesFailTheStep) {
  struct Case {
    bool pairingFile;
    std::string bytes;
    std::string code;
  };
  const std::vector<Case> cases = {
      {false, R"({"endpoint": "https://b.example", "token": "t1", "label": "x"})", "backend_flow_connection_failed"},
      {false, R"({"endpoint": "https://b.example", "token": 12})", "backend_flow_connection_failed"},
      {false, R"(["https://b.example", "t1"])", "backend_flow_connection_failed"},
      {false, R"({"endpoint": "https://b.exa)", "backend_flow_connection_failed"},
      {true, invitation("1234567"), "invalid_pairing_invitation"},
      {true, R"({"endpoint": "https://backend.example", "challengeId": "challenge-0123456789ab", "code": "12345678", "x": 1})",
       "invalid_chat_wire"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    reset();
    input(c.pairingFile, c.bytes);
    const JSONValue written = connect();
    EXPECT_EQ(*written.find("ok"), JSONValue(false));
    EXPECT_EQ(written.text("errorCode", ""), c.code);
    EXPECT_TRUE(store->calls.empty());
  }
}

TEST_F(ConnectFixture, ACompletionLoopTriesEveryHalfSecondForTwoMinutes) {
  for (const bool only : {false, true}) {
    SCOPED_TRACE(only);
    reset();
    pairing(only);
    const double start = secondsOf(executor);
    const JSONValue written = connect();
    EXPECT_EQ(written.text("errorCode", ""), "backend_flow_connection_failed");
    EXPECT_EQ(*written.find("pairingRequested"), JSONValue(true));
    const auto& times = store->completionTimes;
    ASSERT_GE(times.size(), 2U);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.5);
    EXPECT_LT(times.back() - start, 120.0);
    EXPECT_GE(times.back() - start, 119.0);
    EXPECT_GE(secondsOf(executor) - start, 120.0);
  }
}

TEST_F(ConnectFixture, AStoreErrorDuringCompletionFailsAtOnce) {
  pairing(false);
  store->onComplete = [this](int attempt) {
    if (attempt == 3) store->errorValue.set("pairing_rejected");
  };
  const double start = secondsOf(executor);
  const JSONValue written = connect();
  EXPECT_EQ(store->completionTimes.size(), 3U);
  EXPECT_LT(store->completionTimes.back() - start, 1.5);
  EXPECT_EQ(written.text("errorCode", ""), "backend_flow_connection_failed");
  EXPECT_EQ(*written.find("observedUIErrors"), parseJSON(R"(["ui_error"])"));
}

TEST_F(ConnectFixture, APairingWithoutPendingPairingFails) {
  input(true, invitation());
  const JSONValue written = connect();
  EXPECT_EQ(written.text("errorCode", ""), "backend_flow_connection_failed");
  EXPECT_EQ(written.find("pairingRequested"), nullptr);
  EXPECT_TRUE(store->completionTimes.empty());
}

TEST_F(ConnectFixture, AConnectionWithoutFreshProfileServesOnlyThePairingOnlyRun) {
  for (const bool only : {false, true}) {
    SCOPED_TRACE(only);
    reset();
    pairing(only);
    store->onComplete = [this](int attempt) { store->connected = attempt == 2; };
    const JSONValue written = connect();
    if (only) {
      ASSERT_TRUE(written.isNull());
      EXPECT_EQ(flow->facts().at("pairingCompleted"), JSONValue(true));
      EXPECT_EQ(flow->facts().at("connected"), JSONValue(true));
      EXPECT_EQ(flow->facts().at("inactiveProfileObserved"), JSONValue(false));
    } else {
      EXPECT_EQ(written.text("errorCode", ""), "backend_flow_connection_failed");
      EXPECT_EQ(*written.find("pairingRequested"), JSONValue(true));
      EXPECT_EQ(written.find("pairingCompleted"), nullptr);
      EXPECT_FALSE(called("initializeEmptyBackendProfile"));
    }
  }
}

TEST_F(ConnectFixture, AFailedRestoreReportsTheStoresFailure) {
  struct Case {
    std::optional<NativeConnectionFailure> failure;
    std::exception_ptr thrown;
    JSONValue expected;
  };
  const std::vector<Case> cases = {
      {NativeConnectionFailure{"unauthorized", NativeConnectionFailure::Stage::sessionHandshake, -25300}, nullptr,
       parseJSON(R"({"ok": false, "errorCode": "unauthorized", "connectionStage": "session_handshake",
                     "osStatus": -25300})")},
      {NativeConnectionFailure{"backend_connection_failed", NativeConnectionFailure::Stage::receiptRestore,
                               std::nullopt},
       nullptr,
       parseJSON(R"({"ok": false, "errorCode": "backend_connection_failed", "connectionStage": "receipt_restore"})")},
      {std::nullopt, nullptr, parseJSON(R"({"ok": false, "errorCode": "backend_flow_connection_failed"})")},
      {std::nullopt, std::make_exception_ptr(BackendFailure("desktop_replaced")),
       parseJSON(R"({"ok": false, "errorCode": "desktop_replaced"})")},
      {std::nullopt, std::make_exception_ptr(NativeError("something_native")),
       parseJSON(R"({"ok": false, "errorCode": "backend_flow_connection_failed"})")},
  };
  for (const auto& c : cases) {
    reset();
    store->onConnectSaved = [this, &c] {
      store->failure = c.failure;
      if (c.thrown) std::rethrow_exception(c.thrown);
    };
    JSONValue written = connect();
    for (const char* key : {"observedUIDomains", "observedUIErrors", "uiComplete", "mode"}) {
      written.mutableObject()->erase(key);
    }
    EXPECT_EQ(written, c.expected) << writeJSON(written);
  }
}

// --- The run ---

// A renderer whose status and frame count the test sets.
class FlowRenderer final : public MinimalRenderer {
 public:
  std::string status = "Rig Native Metal";
  std::function<JSONValue()> frames = [] { return JSONValue(30); };
  bool snapshotWorks = true;
  std::string rendererStatus() const override { return status; }
  JSONValue::Object diagnostics() override {
    JSONValue::Object result;
    if (JSONValue value = frames(); !value.isNull()) result["frames"] = value;
    return result;
  }
  bool saveSnapshot(const std::filesystem::path&) override { return snapshotWorks; }
};

// The bound program: a fresh profile whose onboarding the fake backend
// walks, a chat that answers with one "done" and a presence intent, and a
// history that holds the exchange. Tests change what they look at.
class FakeFlowProgram final : public NativeBackendFlowProgram {
 public:
  explicit FakeFlowProgram(ManualExecutor& executor) : executor_(executor) {}

  bool visible = true;
  std::optional<std::string> picture = std::string("\x89PNG\r\n\x1a\n", 8);
  FlowRenderer flowRenderer;
  bool legacyEngine = false;
  bool healthArrives = true;
  std::string presentation = "kelwick-rig";
  std::optional<OnboardingView> onboardingView = OnboardingView{};
  bool welcome = false;
  std::optional<ModelSharingConsent> consent;
  std::vector<std::string> calls;
  std::string tab = "todo";
  std::int64_t playbackRevision = 0;
  bool busy = false;
  std::string reply;
  std::optional<std::string> terminal;
  std::optional<std::string> chatError;
  ChatEventHandler chatHandler;
  AmbientPlayback ambient;
  bool speakingNow = false;
  std::string playbackSource = "none";
  bool synthesisFailed = false;
  JSONValue history = parseJSON(R"({"items": [{"role": "user", "content": "Normal App backend flow"},
                                              {"role": "assistant", "content": "Hello."}]})");
  // What one chat does once sent: events, reply and playback.
  std::function<void()> onSend = [this] {
    chatHandler(JSONValue::object({{"type", "presence"}, {"intent", "wave"}}));
    chatHandler(JSONValue::object({{"type", "done"}}));
    reply = "Hello.";
    terminal = "completed";
    playbackSource = "system";
    ++playbackRevision;
  };
  std::function<JSONValue(const std::string&, const JSONValue::Object&)> onInvoke =
      [](const std::string&, const JSONValue::Object&) { return JSONValue(JSONValue::Object{}); };
  std::vector<std::string> invoked;
  std::vector<JSONValue::Object> patches;
  std::optional<std::string> error;
  std::map<std::string, JSONValue> receipts;
  bool commentDevice = true;
  std::vector<std::string> pending;
  std::function<void()> onShowPet;

  bool windowVisible() const override { return visible; }
  std::optional<std::string> windowPicture() override { return picture; }
  NativePetRendering& renderer() override { return flowRenderer; }
  bool legacyEngineRunning() override { return legacyEngine; }
  std::string presentationId() const override { return presentation; }
  std::string presentationVersion() const override { return "7"; }
  bool injectedSynthesizer() const override { return false; }
  std::optional<OnboardingView> onboarding() const override { return onboardingView; }
  bool hasOnboardingWelcome() const override { return welcome; }
  std::optional<ModelSharingConsent> modelSharingConsent() const override { return consent; }
  Task<void> setModelSharingConsent(bool enabled) override {
    calls.push_back("consent");
    consent = ModelSharingConsent{"g1", 1, enabled};
    co_return;
  }
  Task<void> setOnboardingChapter(std::string chapter) override {
    calls.push_back("chapter " + chapter);
    onboardingView->chapter = OnboardingView::chapterNamed(chapter);
    co_return;
  }
  Task<void> checkOnboardingBackend() override {
    calls.push_back("check");
    co_return;
  }
  Task<void> refreshOnboarding() override {
    calls.push_back("refresh");
    if (healthArrives) onboardingView->backendHealth = OnboardingView::Health{"h1", "r1", 1, 2};
    co_return;
  }
  Task<void> prepareOnboarding(bool recording) override {
    calls.push_back(recording ? "prepare recording" : "prepare paused");
    onboardingView->recordingChoice =
        recording ? OnboardingView::RecordingChoice::recording : OnboardingView::RecordingChoice::paused;
    welcome = true;
    co_return;
  }
  Task<void> completeOnboarding() override {
    calls.push_back("complete");
    onboardingView->completedAt = 1234;
    welcome = false;
    co_return;
  }
  void setWorkbenchTab(const std::string& value) override { tab = value; }
  std::int64_t workspacePlaybackRevision() const override { return playbackRevision; }
  Task<bool> sendChat(std::string text) override {
    calls.push_back("send " + text);
    busy = true;
    // The reply arrives a little later, as the backend streams it.
    co_await sleep(std::chrono::seconds(2));
    onSend();
    busy = false;
    co_return true;
  }
  bool isBusy() const override { return busy; }
  std::string lastReply() const override { return reply; }
  std::optional<std::string> lastChatTerminalStatus() const override { return terminal; }
  std::optional<std::string> lastChatErrorCode() const override { return chatError; }
  Task<JSONValue> chatRequest(std::string name, JSONValue::Object, std::string role) override {
    calls.push_back(name + " " + role);
    co_return history;
  }
  ChatEventHandler onChatEvent() const override { return chatHandler; }
  void setOnChatEvent(ChatEventHandler handler) override { chatHandler = std::move(handler); }
  AmbientPlayback onAmbientPlayback() const override { return ambient; }
  void setOnAmbientPlayback(AmbientPlayback playback) override { ambient = std::move(playback); }
  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    invoked.push_back(name);
    co_return onInvoke(name, params);
  }
  Task<void> patchSettings(JSONValue::Object patch) override {
    patches.push_back(std::move(patch));
    co_return;
  }
  std::optional<std::string> storeError() const override { return error; }
  Task<void> refreshActivityOperations() override {
    invoked.push_back("refreshActivityOperations");
    co_return;
  }
  std::optional<JSONValue> activityReceipt(const std::string& operationId) const override {
    const auto found = receipts.find(operationId);
    if (found == receipts.end()) return std::nullopt;
    return found->second;
  }
  bool commentDeviceAvailable() const override { return commentDevice; }
  Task<JSONValue> deviceCall(std::string name, JSONValue::Object) override {
    invoked.push_back(name);
    if (onShowPet) onShowPet();
    co_return JSONValue();
  }
  std::optional<std::string> bindingGeneration() const override { return "gen-1"; }
  Task<std::vector<std::string>> pendingCandidateIds() override {
    invoked.push_back("deliveries");
    co_return pending;
  }
  bool speaking() const override { return speakingNow; }
  std::string lastPlaybackSource() const override { return playbackSource; }
  bool lastSynthesisFailed() const override { return synthesisFailed; }
  std::optional<std::string> lastSynthesisFailureCode() const override { return std::nullopt; }

 private:
  ManualExecutor& executor_;
};

class RunFixture : public FlowFixture {
 public:
  std::unique_ptr<FakeFlowProgram> program = std::make_unique<FakeFlowProgram>(executor);
  std::unique_ptr<NativeBackendAppFlow> flow;
  std::vector<std::string> ownEvents;

  RunFixture() {
    // The program's own handler sees every event too.
    program->chatHandler = [this](const JSONValue& event) { ownEvents.push_back(event.text("type", "")); };
  }

  // A fresh profile paired with a chat.
  void freshWithChat() {
    setup.input = folder.path() / "input.json";
    setup.pairingInput = true;
    setup.chatRequested = true;
    program->onboardingView = OnboardingView{};
  }

  // A restored profile whose onboarding was completed with recording paused.
  void restored() {
    setup.input.reset();
    program->onboardingView->completedAt = 99;
    program->onboardingView->recordingChoice = OnboardingView::RecordingChoice::paused;
  }

  JSONValue run(std::chrono::milliseconds limit = 3000s) {
    flow = makeFlow();
    drive(flow->run(*program), limit);
    EXPECT_EQ(terminations, 1);
    return report();
  }
};

TEST_F(RunFixture, AFreshProfileIsOnboardedChattedWithAndCaptured) {
  freshWithChat();
  const JSONValue written = run();
  EXPECT_EQ(written.text("errorCode", ""), "");
  EXPECT_EQ(*written.find("ok"), JSONValue(true));
  EXPECT_EQ(program->calls,
            (std::vector<std::string>{"consent", "chapter meeting", "chapter settling", "chapter trust",
                                      "chapter connect", "check", "refresh", "chapter movein", "prepare paused",
                                      "complete", "send Normal App backend flow", "chat.history workspace"}));
  for (const auto& [key, value] : std::vector<std::pair<std::string, JSONValue>>{
           {"windowVisible", true},
           {"rendererStatus", "Rig Native Metal"},
           {"rendererFrames", 30},
           {"presentationId", "kelwick-rig"},
           {"voicePresentation", "system"},
           {"rendererSnapshot", true},
           {"chatTerminalStatus", "completed"},
           {"chatFailureCode", "none"},
           {"workspacePlaybackReleased", true},
           {"presenceDisplayed", true},
           {"presenceIntents", JSONValue::array({"wave"})},
           {"synthesizedPlayback", false},
           {"playbackSource", "system"},
           {"synthesisFailed", false},
           {"voiceFailureCode", "none"},
           {"workspaceSnapshot", true},
           {"historyRetained", true},
           {"pausedOnboardingComplete", true},
           {"businessEngineAbsent", true},
       }) {
    ASSERT_NE(written.find(key), nullptr) << key;
    EXPECT_EQ(*written.find(key), value) << key;
  }
  EXPECT_TRUE(std::filesystem::exists(setup.directory / "workspace.png"));
  EXPECT_EQ(ownEvents, (std::vector<std::string>{"presence", "done"}));
  // The program's own handler is back.
  program->chatHandler(JSONValue::object({{"type", "done"}}));
  EXPECT_EQ(ownEvents.size(), 3U);
}

// Without an on-device voice model the synthesizer fails: a reply the
// system voice played to its end still presents the chat, and the report
// says both.
TEST_F(RunFixture, ASynthesisFailureIsCoveredByTheSystemVoicesPlayback) {
  freshWithChat();
  program->synthesisFailed = true;
  const JSONValue written = run();
  EXPECT_EQ(*written.find("ok"), JSONValue(true)) << writeJSON(written);
  EXPECT_EQ(*written.find("synthesisFailed"), JSONValue(true));
  EXPECT_EQ(written.text("playbackSource", ""), "system");
}

TEST_F(RunFixture, APairingOnlyRunReportsAtOnceAndTouchesNothing) {
  setup.pairingOnly = true;
  const JSONValue written = run();
  EXPECT_EQ(written, parseJSON(R"({"ok": true, "observedUIDomains": [], "observedUIErrors": [], "uiComplete": true})"));
  EXPECT_TRUE(program->calls.empty());
}

TEST_F(RunFixture, TheRendererMayTakeItsTimeButMustDraw) {
  // First frame after 3 seconds: the run goes on.
  const double start = secondsOf(executor);
  program->flowRenderer.frames = [this, start] { return JSONValue(secondsOf(executor) - start >= 3 ? 1 : 0); };
  restored();
  EXPECT_EQ(*run().find("ok"), JSONValue(true));

  // Never a frame: the facts are written, then the run fails.
  program->flowRenderer.frames = [] { return JSONValue(0); };
  terminations = 0;
  const double second = secondsOf(executor);
  const JSONValue written = run();
  EXPECT_EQ(written.text("errorCode", ""), "backend_flow_renderer_incomplete");
  EXPECT_GE(secondsOf(executor) - second, 10.0);
  EXPECT_EQ(*written.find("rendererFrames"), JSONValue(0));
  EXPECT_EQ(*written.find("windowVisible"), JSONValue(true));
  EXPECT_EQ(written.find("rendererSnapshot"), nullptr);
}

TEST_F(RunFixture, EachCheckFailsWithItsOwnCode) {
  struct Case {
    std::string name;
    std::function<void(RunFixture&)> arrange;
    std::string code;
    // A fact the report must hold, written before the failure.
    std::string lastFact;
  };
  const std::vector<Case> cases = {
      {"window hidden", [](RunFixture& f) { f.program->visible = false; }, "backend_flow_window_not_ready", ""},
      {"old engine", [](RunFixture& f) { f.program->legacyEngine = true; }, "backend_flow_window_not_ready", ""},
      {"demo drawn by the rig",
       [](RunFixture& f) { f.program->presentation = "kelwick-native-demo"; }, "backend_flow_renderer_incomplete",
       "voicePresentation"},
      {"onboarded already",
       [](RunFixture& f) {
         f.freshWithChat();
         f.program->onboardingView->completedAt = 5;
       },
       "backend_flow_requires_new_profile", "rendererSnapshot"},
      {"restored and recording",
       [](RunFixture& f) {
         f.restored();
         f.program->onboardingView->recordingChoice = OnboardingView::RecordingChoice::recording;
       },
       "backend_flow_restart_onboarding_changed", "rendererSnapshot"},
      {"restored with welcome",
       [](RunFixture& f) {
         f.restored();
         f.program->welcome = true;
       },
       "backend_flow_restart_onboarding_changed", "rendererSnapshot"},
      {"no health",
       [](RunFixture& f) {
         f.freshWithChat();
         f.program->healthArrives = false;
       },
       "backend_flow_health_incomplete", "rendererSnapshot"},
      {"two done",
       [](RunFixture& f) {
         f.freshWithChat();
         auto once = f.program->onSend;
         f.program->onSend = [&f, once] {
           once();
           f.program->chatHandler(JSONValue::object({{"type", "done"}}));
         };
       },
       "backend_flow_chat_incomplete", "chatFailureCode"},
      {"not spoken",
       [](RunFixture& f) {
         f.freshWithChat();
         auto once = f.program->onSend;
         f.program->onSend = [&f, once] {
           once();
           f.program->playbackSource = "none";
         };
       },
       "backend_flow_presentation_incomplete", "voiceFailureCode"},
      {"no presence",
       [](RunFixture& f) {
         f.freshWithChat();
         f.program->onSend = [&f] {
           f.program->chatHandler(JSONValue::object({{"type", "done"}}));
           f.program->reply = "Hi";
           f.program->playbackSource = "system";
           ++f.program->playbackRevision;
         };
       },
       "backend_flow_presentation_incomplete", "presenceIntents"},
      {"history lost",
       [](RunFixture& f) {
         f.restored();
         f.program->history = parseJSON(R"({"items": [{"role": "user", "content": "Normal App backend flow"},
                                                      {"role": "assistant", "content": ""}]})");
       },
       "backend_flow_history_missing", "rendererSnapshot"},
      {"no picture",
       [](RunFixture& f) {
         f.restored();
         f.program->picture.reset();
       },
       "backend_flow_workspace_capture_failed", "rendererSnapshot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    program = std::make_unique<FakeFlowProgram>(executor);
    setup.input.reset();
    setup.chatRequested = false;
    terminations = 0;
    std::filesystem::remove(setup.directory / "backend-flow.json");
    restored();
    c.arrange(*this);
    const JSONValue written = run();
    EXPECT_EQ(*written.find("ok"), JSONValue(false));
    EXPECT_EQ(written.text("errorCode", ""), c.code);
    if (!c.lastFact.empty()) {
      EXPECT_NE(written.find(c.lastFact), nullptr);
    }
    EXPECT_EQ(written.find("historyRetained"), nullptr);
  }
}
TEST_F(RunFixture, ARunCancelledByTheQuitReportsWithoutAskingAgain) {
  freshWithChat();
  flow = makeFlow();
  auto handle = spawn(executor, flow->run(*program));
  executor.runUntilIdle();
  executor.advance(std::chrono::milliseconds(300));  // inside a wait of the onboarding walk
  ASSERT_FALSE(handle.isDone());
  handle.cancel();
  executor.runUntilIdle();
  ASSERT_TRUE(handle.isDone());
  const JSONValue written = report();
  EXPECT_EQ(written.text("errorCode", ""), "backend_flow_failed");
  EXPECT_EQ(*written.find("rendererSnapshot"), JSONValue(true));
  EXPECT_EQ(terminations, 0);
  program->chatHandler(JSONValue::object({{"type", "done"}}));
  EXPECT_EQ(ownEvents, std::vector<std::string>{"done"});
}

// --- The domain and review passes ---

// A restored profile asked for the domain pass, over a backend that
// analyses a new periodic screenshot once the sampler has taken one, writes
// the recap and plays the comment through the program's ambient player.
class DomainFixture : public RunFixture {
 public:
  JSONValue::Array timeline;
  JSONValue health = parseJSON(R"({"scheduled": true, "error": null, "probeOk": true})");
  JSONValue permissions = parseJSON(R"({"screenRecording": true, "captureCount": 3})");
  // Cycles of the capture pass before the backend shows the new batch.
  int cyclesUntilAnalysed = 2;
  int cycles = 0;
  std::string recapStatus = "completed";
  BackendDelivery comment;
  std::string outcome = "played";
  bool stillPending = false;
  std::vector<TaskHandle<void>> players;

  DomainFixture() { prepare(); }

  // A fresh program and backend, as for another launch.
  void prepare() {
    program = std::make_unique<FakeFlowProgram>(executor);
    timeline = {item("old", true)};
    health = parseJSON(R"({"scheduled": true, "error": null, "probeOk": true})");
    permissions = parseJSON(R"({"screenRecording": true, "captureCount": 3})");
    cyclesUntilAnalysed = 2;
    cycles = 0;
    outcome = "played";
    stillPending = false;
    terminations = 0;
    setup.reviewRequested = false;
    std::filesystem::remove(setup.directory / "backend-flow.json");
    restored();
    setup.domainsRequested = true;
    comment.candidateId = "cand-1";
    comment.deliveryId = "del-1";
    comment.generation = "gen-1";
    comment.mode = "comment_activity_card";
    program->pending = {"cand-1"};
    // The program's own player: plays the delivery and says how it went.
    program->ambient = [this](BackendDelivery, std::function<bool()>) -> Task<std::string> {
      if (!stillPending) program->pending.clear();
      co_return outcome;
    };
    program->onInvoke = [this](const std::string& name, const JSONValue::Object& params) -> JSONValue {
      if (name == "activity.chronicle.timeline") return JSONValue::object({{"items", JSONValue(timeline)}});
      if (name == "permissions.get") return permissions;
      if (name == "device.capture.health") {
        if (++cycles == cyclesUntilAnalysed) timeline.push_back(item("new", true));
        return health;
      }
      if (name == "activity.batch.detail") {
        return JSONValue::object({{"batch", JSONValue::object({{"id", params.at("batchId")}})}});
      }
      if (name == "recap.generate") return parseJSON(R"({"operationId": "recap-op", "status": "running"})");
      if (name == "recap.get") return parseJSON(R"({"recap": {"status": "generated"}})");
      if (name == "activity.card.comment") {
        // The ambient player plays the comment a few seconds later.
        players.push_back(spawn(executor, play()));
        return parseJSON(R"({"operationId": "comment-op"})");
      }
      return JSONValue(JSONValue::Object{});
    };
    program->receipts["recap-op"] = JSONValue::object({{"status", "completed"}});
  }

  Task<void> play() {
    co_await sleep(std::chrono::seconds(3));
    auto playing = program->ambient(comment, [] { return true; });
    co_await playing;
  }

  static JSONValue item(const std::string& id, bool withCard) {
    return JSONValue::object({{"batch", JSONValue::object({{"id", id},
                                                           {"sourcePolicy", "periodic_screen"},
                                                           {"status", "analyzed"},
                                                           {"logicalDay", "2026-12-15"}})},
                              {"card", withCard ? JSONValue::object({{"title", "t"}}) : JSONValue()}});
  }

  // Sampling switched on, then off again.
  bool samplingRestored() const {
    return program->patches.size() == 2 &&
           program->patches.back() == parseJSON(R"({"debug": {"activitySamplingEnabled": false}})").dictionary();
  }
};

TEST_F(DomainFixture, ANewAnalysedScreenshotIsReviewedRecappedAndCommentedOn) {
  const JSONValue written = run();
  EXPECT_EQ(written.text("errorCode", ""), "");
  EXPECT_EQ(*written.find("ok"), JSONValue(true));
  EXPECT_EQ(written.text("domainStage", ""), "capture_workbench_recap_complete");
  EXPECT_EQ(written.text("activityBatchId", ""), "new");
  EXPECT_EQ(written.text("activityLogicalDay", ""), "2026-12-15");
  for (const char* key : {"normalCaptureAnalyzed", "captureProbeSucceeded", "workbenchDisplayed", "recapRead",
                          "reviewDisplayed", "ambientCommentPlayed"}) {
    EXPECT_EQ(*written.find(key), JSONValue(true)) << key;
  }
  EXPECT_EQ(*written.find("realCaptureCount"), JSONValue(3));
  EXPECT_EQ(written.text("ambientCommentCandidateId", ""), "cand-1");
  EXPECT_EQ(written.text("ambientCommentDeliveryId", ""), "del-1");
  EXPECT_EQ(written.text("ambientCommentOperationId", ""), "comment-op");
  EXPECT_EQ(written.find("captureFailureCode"), nullptr);
  EXPECT_TRUE(samplingRestored());
  EXPECT_TRUE(std::filesystem::exists(setup.directory / "workbench.png"));
  EXPECT_TRUE(std::filesystem::exists(setup.directory / "review.png"));
  EXPECT_EQ(program->patches.front(),
            parseJSON(R"({"debug": {"activitySamplingEnabled": true, "activitySemanticAnalysisEnabled": true,
                                    "activitySamplingIntervalSeconds": 30, "activityAutoOrganizeIntervalMinutes": 15,
                                    "activitySamplingArtifactMode": "none"}})")
                .dictionary());
}

TEST_F(DomainFixture, FailuresOfThePassKeepSamplingAsItMustBe) {
  struct Case {
    std::string name;
    std::function<void(DomainFixture&)> arrange;
    std::string code;
    std::string stage;
    // Settings patches made: none before sampling was switched on, both
    // (on, then off) after.
    std::size_t patches;
  };
  const std::vector<Case> cases = {
      {"review without evidence",
       [](DomainFixture& f) {
         f.setup.domainsRequested = false;
         f.setup.reviewRequested = true;
         f.timeline = {item("old", false)};
       },
       "backend_flow_review_requires_domain_evidence", "", 0},
      {"no screen permission",
       [](DomainFixture& f) { f.permissions = parseJSON(R"({"screenRecording": "granted"})"); },
       "backend_flow_screen_permission_required", "screen_permission", 0},
      {"only the old batch",
       [](DomainFixture& f) { f.cyclesUntilAnalysed = -1; }, "backend_flow_analysis_incomplete",
       "normal_capture_and_analysis", 2},
      {"nothing captured yet",
       [](DomainFixture& f) { f.permissions = parseJSON(R"({"screenRecording": true, "captureCount": 0})"); },
       "backend_flow_analysis_incomplete", "normal_capture_and_analysis", 2},
      {"capture not scheduled",
       [](DomainFixture& f) { f.health = parseJSON(R"({"scheduled": true, "error": "lens_broke"})"); },
       "backend_flow_capture_failed", "normal_capture_and_analysis", 2},
      {"recap cancelled",
       [](DomainFixture& f) { f.program->receipts["recap-op"] = parseJSON(R"({"status": "cancelled"})"); },
       "backend_flow_recap_failed", "recap", 2},
      {"comment of another binding",
       [](DomainFixture& f) { f.comment.generation = "gen-0"; }, "backend_flow_comment_playback_incomplete",
       "activity_comment_playback", 2},
      {"comment of another mode",
       [](DomainFixture& f) { f.comment.mode = "agent_waiting"; }, "backend_flow_comment_playback_incomplete",
       "activity_comment_playback", 2},
      {"comment skipped",
       [](DomainFixture& f) { f.outcome = "skipped"; }, "backend_flow_comment_playback_incomplete",
       "activity_comment_playback", 2},
      {"comment still queued",
       [](DomainFixture& f) { f.stillPending = true; }, "backend_flow_comment_playback_incomplete",
       "activity_comment_playback", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prepare();
    c.arrange(*this);
    const double start = secondsOf(executor);
    const JSONValue written = run(std::chrono::seconds(4000));
    EXPECT_EQ(written.text("errorCode", ""), c.code);
    EXPECT_EQ(written.text("domainStage", ""), c.stage);
    EXPECT_EQ(program->patches.size(), c.patches);
    if (c.patches == 2) {
      EXPECT_TRUE(samplingRestored());
    }
    if (c.stage == "activity_comment_playback") {
      EXPECT_GE(secondsOf(executor) - start, 120.0);
      EXPECT_EQ(written.find("ambientCommentPlayed") != nullptr, c.name == "comment still queued");
    }
  }
}

TEST_F(DomainFixture, UnknownCaptureFailuresAreNamedOnlyAsSuch) {
  for (const auto& [kind, code] : std::vector<std::pair<std::string, std::string>>{
           {"helper_timeout", "helper_timeout"}, {"/home/alice/screen.png unreadable", "capture_failed"}}) {
    prepare();
    health = JSONValue::object({{"scheduled", true}, {"error", JSONValue()}, {"failureKind", kind}});
    const JSONValue written = run();
    EXPECT_EQ(*written.find("ok"), JSONValue(true));
    EXPECT_EQ(written.text("captureFailureCode", ""), code);
  }
}
}  // namespace
}  // namespace kw::selfcheck
