#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

class StoreCharacter : public StoreTest {
 protected:
  // How a touch ended: its status, "backend:<code>", "native:<message>" or
  // "cancelled".
  std::string touchOutcome(TaskHandle<std::string>& handle) {
    if (!executor.runUntil([&] { return handle.isDone(); })) return "unfinished";
    try {
      return handle.get();
    } catch (const BackendFailure& failure) {
      return "backend:" + failure.code();
    } catch (const NativeError& error) {
      return "native:" + error.message();
    } catch (const CancellationError&) {
      return "cancelled";
    }
  }
  std::string touch(NativeStore& store, std::optional<JSONValue> destination = std::nullopt) {
    auto handle = spawn(executor, store.requestTouch(std::move(destination)));
    return touchOutcome(handle);
  }

  // The records of the character log with the given event.
  std::vector<JSONValue> petRecords(const std::string& event) {
    NativeRuntimeLog::flush();
    std::vector<JSONValue> found;
    std::ifstream file(profile.path() / "logs" / "pet.log");
    for (std::string line; std::getline(file, line);) {
      JSONValue record = parseJSON(line);
      if (record.text("event", "") == event) found.push_back(std::move(record));
    }
    return found;
  }
  static std::string field(const JSONValue& record, const std::string& name) {
    const JSONValue* fields = record.find("fields");
    const JSONValue* value = (fields ? *fields : record).find(name);
    return value ? writeJSON(*value) : "-";
  }
  std::vector<std::string> touches() {
    std::vector<std::string> seen;
    for (const JSONValue& record : records("client.touch"))
      seen.push_back(field(record, "entry") + "/" + field(record, "outcome"));
    return seen;
  }

  // A connected store in which an ambient delivery may play.
  std::unique_ptr<NativeStore> readyStore() {
    auto store = makeStore();
    connect(*store);
    store->setChatSurface("pet", true);
    OnboardingView onboarding;
    onboarding.completedAt = 1;
    store->onboardingState.set(onboarding);
    return store;
  }
};

TEST_F(StoreCharacter, ATouchAnswersTheBackendsStatusAndRecordsItTwice) {
  auto store = readyStore();
  store->petBodyContext = [] { return std::make_pair(std::string("warm"), std::string("happy:high")); };
  struct Case {
    std::optional<JSONValue> destination;
    const char* status;
    const char* entry;
  } cases[] = {
      {std::nullopt, "busy", "summon"},
      {JSONValue::object({{"kind", "corner"}, {"side", "top_left"}}), "daily_limit", "moved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    backend.withDevices([&](fake::FakeDevicePlane& plane) { plane.touchStatus = c.status; });
    helpers.log->clear();
    EXPECT_EQ(touch(*store, c.destination), c.status);
    // Only a queued reaction polls the deliveries.
    EXPECT_TRUE(helpers.log->empty());
  }
  backend.withDevices([&](fake::FakeDevicePlane& plane) {
    ASSERT_EQ(plane.touches.size(), 2u);
    EXPECT_EQ(plane.touches[0].find("destination"), nullptr);
    EXPECT_EQ(*plane.touches[1].find("destination"), *cases[1].destination);
  });
  EXPECT_EQ(touches(), (std::vector<std::string>{R"("summon"/"busy")", R"("moved"/"daily_limit")"}));
  const std::vector<JSONValue> pet = petRecords("pet.touch");
  ASSERT_EQ(pet.size(), 2u);
  EXPECT_EQ(field(pet[1], "kind"), R"("moved")");
  EXPECT_EQ(field(pet[1], "status"), R"("daily_limit")");
  EXPECT_EQ(field(pet[1], "reason"), R"("touch_request")");
  EXPECT_EQ(field(pet[1], "mode"), R"("warm")");
  EXPECT_EQ(field(pet[1], "stage"), R"("happy:high")");
}

TEST_F(StoreCharacter, ATouchThatCannotReachTheBackendRecordsANetworkError) {
  auto store = makeStore();
  EXPECT_EQ(touch(*store), "backend:backend_not_connected");
  connect(*store);
  backend.script("v1/touch/summon", fake::FakeAnswer::error(400, "invalid_touch_operation"));
  EXPECT_EQ(touch(*store), "backend:invalid_touch_operation");
  // A destination the backend would not know is refused before sending,
  // and recorded like any failed call.
  EXPECT_EQ(touch(*store, JSONValue::object({{"kind", "nowhere"}})), "backend:invalid_touch_destination");
  EXPECT_EQ(touches(), (std::vector<std::string>{R"("summon"/"network_error")", R"("summon"/"network_error")",
                                                 R"("moved"/"network_error")"}));
  EXPECT_EQ(petRecords("pet.touch").size(), 3u);
  // The delegate's own taps go to the runtime log only.
  store->recordTouch("tap", "reaction");
  EXPECT_EQ(touches().back(), R"("tap"/"reaction")");
  EXPECT_EQ(petRecords("pet.touch").size(), 3u);
}

TEST_F(StoreCharacter, AQueuedReactionPollsTheDeliveriesWithWhetherOneMayPlayNow) {
  struct Case {
    const char* name;
    std::function<void(NativeStore&)> change;
    bool canPlay;
  } cases[] = {
      {"ready", [](NativeStore&) {}, true},
      {"pet never shown", [](NativeStore& s) { s.surfaceVisibility.erase("pet"); }, false},
      {"pet hidden", [](NativeStore& s) { s.setChatSurface("pet", false); }, false},
      {"quiet", [](NativeStore& s) { s.updateQuietSignals({"fullscreen"}); }, false},
      {"busy", [](NativeStore& s) { s.isBusy.set(true); }, false},
      {"reply spoken", [](NativeStore& s) { s.speechText.set("hello"); }, false},
      {"delivery spoken",
       [this](NativeStore& s) {
         s.speechText.set("hello");
         helpers.ambient->isPlaying = true;
       },
       true},
      {"capture suspended", [](NativeStore& s) { s.captureSuspended = true; }, false},
      {"user away",
       [](NativeStore& s) {
         s.brannockPresence.set(JSONValue::object({{"surfaceRole", "pet"}, {"deviceId", "another-device"}}));
       },
       false},
      {"onboarding open", [](NativeStore& s) { s.onboardingState.set(OnboardingView{}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    helpers.ambient->isPlaying = false;
    auto store = readyStore();
    c.change(*store);
    helpers.log->clear();
    const std::int64_t revision = store->pollRevision;
    EXPECT_EQ(touch(*store), "enqueued");
    EXPECT_EQ(*helpers.log, (std::vector<std::string>{c.canPlay ? "ambient.poll canPlay" : "ambient.poll hold"}));
    EXPECT_EQ(store->pollRevision, revision + 1);
  }
}

TEST_F(StoreCharacter, AFailedPollOrAMissingPlayerStillAnswersTheStatus) {
  auto store = readyStore();
  helpers.ambient->pollFails = true;
  EXPECT_EQ(touch(*store), "enqueued");
  EXPECT_EQ(failures("ambient.poll_failed"), (std::vector<std::string>{"delivery_poll_failed/touch"}));
  EXPECT_EQ(records("ambient.poll_failed").front().text("levelLabel", ""), "warn");

  helpers.ambient = nullptr;  // this build has no player
  auto other = readyStore();
  helpers.log->clear();
  EXPECT_EQ(touch(*other), "enqueued");
  EXPECT_TRUE(helpers.log->empty());
}

TEST_F(StoreCharacter, ATouchForAnOldDataSourceIsCancelled) {
  auto store = readyStore();
  // The answer arrives after the data source changed: the store resumes
  // only when the executor runs again, so nothing is recorded.
  // Held at the backend until the change is made, however slowly the
  // request gets there.
  backend.withDevices([&](fake::FakeDevicePlane& plane) {
    plane.touchStatus = "busy";
    plane.holdTouch = true;
  });
  auto answered = spawn(executor, store->requestTouch(std::nullopt));
  ASSERT_TRUE(awaitRequests(1));
  store->setDataGeneration(*store->dataGeneration() + 1);
  backend.withDevices([&](fake::FakeDevicePlane& plane) { plane.holdTouch = false; });
  backend.release();
  EXPECT_EQ(touchOutcome(answered), "cancelled");
  EXPECT_TRUE(touches().empty());

  // The binding changes while the deliveries are polled.
  backend.withDevices([&](fake::FakeDevicePlane& plane) { plane.touchStatus = "enqueued"; });
  helpers.ambient->pollTakes = std::chrono::seconds(1);
  helpers.log->clear();
  auto polling = spawn(executor, store->requestTouch(std::nullopt));
  ASSERT_TRUE(executor.runUntil([&] { return !helpers.log->empty(); }));
  store->backendSession = session({});
  executor.advance(std::chrono::seconds(1));
  EXPECT_EQ(touchOutcome(polling), "cancelled");
  EXPECT_EQ(touches(), (std::vector<std::string>{R"("summon"/"enqueued")"}));
}

TEST_F(StoreCharacter, DozesAndInputsReachTheCharacterLog) {
  auto store = makeStore();
  store->recordPetDoze("dozing", "idle", 2.5);
  store->recordPetDoze("awake", std::nullopt, std::nullopt);
  for (int i = 0; i < 2; ++i) store->recordPetInput("cursorNear", "true", "hit_test");
  store->recordPetInput("cursorNear", "false", "hit_test");

  const std::vector<JSONValue> dozes = petRecords("pet.doze");
  ASSERT_EQ(dozes.size(), 2u);
  EXPECT_EQ(field(dozes[0], "status"), R"("dozing")");
  EXPECT_EQ(field(dozes[0], "reason"), R"("idle")");
  EXPECT_EQ(field(dozes[0], "durationMs"), "2500");
  EXPECT_EQ(field(dozes[1], "durationMs"), "-");
  EXPECT_EQ(field(dozes[1], "reason"), "-");
  EXPECT_EQ(field(dozes[1], "kind"), "-");

  const std::vector<JSONValue> inputs = petRecords("pet.input");
  ASSERT_EQ(inputs.size(), 2u);  // the repeated value wrote nothing
  EXPECT_EQ(field(inputs[0], "kind"), R"("cursorNear")");
  EXPECT_EQ(field(inputs[1], "status"), R"("false")");
  EXPECT_EQ(field(inputs[1], "reason"), R"("hit_test")");
}

TEST_F(StoreCharacter, PresenceAnswers) {
  const JSONValue stageHere = JSONValue::object({{"surfaceRole", "stage"}, {"stageFor", "DEVICE"}, {"label", "TV"}});
  const JSONValue stageForNoOne = JSONValue::object({{"surfaceRole", "stage"}, {"label", "TV"}});
  const JSONValue elsewhere = JSONValue::object({{"surfaceRole", "pet"}, {"deviceId", "another-device"}});
  const JSONValue here = JSONValue::object({{"surfaceRole", "pet"}, {"deviceId", "DEVICE"}});
  const JSONValue nowhere = JSONValue::object({{"surfaceRole", "pet"}});
  struct Case {
    const char* name;
    bool bound;
    std::vector<std::string> capabilities;
    JSONValue presence;
    std::function<void(NativeStore&)> change;
    bool onStage;
    std::optional<std::string> label;
    bool away;
  } cases[] = {
      {"on this device's stage", true, {}, stageHere, nullptr, true, "TV", true},
      {"a stage for no device, unbound", false, {}, stageForNoOne, nullptr, true, "TV", true},
      {"on stage while conversing", true, {}, stageHere, [](NativeStore& s) { s.isBusy.set(true); }, true, "TV", true},
      {"a stage for no device, bound", true, {}, stageForNoOne, nullptr, false, std::nullopt, true},
      {"present elsewhere", true, {}, elsewhere, nullptr, false, std::nullopt, true},
      {"present elsewhere, woken here",
       true,
       {},
       elsewhere,
       [](NativeStore& s) { s.localPresenceWake = true; },
       false,
       std::nullopt,
       false},
      {"present elsewhere, conversing",
       true,
       {},
       elsewhere,
       [](NativeStore& s) { s.recording.set(true); },
       false,
       std::nullopt,
       false},
      {"present here", true, {}, here, nullptr, false, std::nullopt, false},
      {"present elsewhere, unbound", false, {}, elsewhere, nullptr, false, std::nullopt, true},
      {"no device, idle", true, {}, nowhere, nullptr, false, std::nullopt, true},
      {"no device, active",
       true,
       {},
       nowhere,
       [](NativeStore& s) { s.localUserActive = true; },
       false,
       std::nullopt,
       false},
      {"no presence, observed away",
       true,
       {"presence.observation"},
       JSONValue(),
       [](NativeStore& s) { s.observedUserPresence = "away"; },
       false,
       std::nullopt,
       true},
      {"no presence, nothing observed",
       true,
       {"presence.observation"},
       JSONValue(),
       nullptr,
       false,
       std::nullopt,
       false},
      {"no presence, the character state says away",
       true,
       {},
       JSONValue(),
       [](NativeStore& s) { s.snapshot.set(parseJSON(R"({"character":{"state":{"absencePresence":"away"}}})")); },
       false,
       std::nullopt,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = makeStore();
    if (c.bound) connect(*store, c.capabilities);
    JSONValue presence = c.presence;
    // "DEVICE" stands for the bound device's id.
    const std::string device = backend.account().deviceId;
    for (const char* key : {"stageFor", "deviceId"}) {
      if (presence.isObject() && presence.text(key, "") == "DEVICE")
        presence.mutableObject()->insert_or_assign(key, device);
    }
    store->brannockPresence.set(presence);
    if (c.change) c.change(*store);
    EXPECT_EQ(store->brannockOnStage(), c.onStage);
    EXPECT_EQ(store->stageDeviceLabel(), c.label);
    EXPECT_EQ(store->userAway(), c.away);
  }
}

TEST_F(StoreCharacter, AnInteractionWakesPresenceUnlessTheCharacterIsOnAStage) {
  auto store = makeStore();
  int changes = 0;
  store->onBrannockPresenceChanged = [&] { ++changes; };
  store->brannockPresence.set(JSONValue::object({{"surfaceRole", "stage"}}));  // this unbound device's stage
  store->noteBrannockInteraction();
  EXPECT_FALSE(store->localPresenceWake);
  EXPECT_EQ(changes, 0);
  const double now = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(executor.clock().wallNow().time_since_epoch()).count());
  EXPECT_EQ(store->explicitAt, now);

  store->brannockPresence.set(JSONValue());
  const std::int64_t revision = store->pollRevision;
  store->noteBrannockInteraction();
  EXPECT_TRUE(store->localPresenceWake);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(store->pollRevision, revision + 1);
}

TEST_F(StoreCharacter, AgentWaitsThatExpiredOrHaveNoReceiverAreDeferred) {
  NativeStoreEnvironment made = environment();
  made.platform.frontmostApplicationID = [] { return std::optional<std::string>("org.example.Terminal"); };
  NativeAppInputs inputs;
  inputs.connection.profileRoot = profile.path();
  NativeStore store(std::move(inputs), nullptr, nullptr, HttpConfiguration{}, std::move(made));
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(executor.clock().wallNow().time_since_epoch()).count();
  const auto delivery = [](std::string mode, std::optional<std::int64_t> expiresAt) {
    BackendDelivery shown;
    shown.mode = std::move(mode);
    if (expiresAt) shown.agentWait = BackendAgentWait{{"w1", "w2"}, *expiresAt};
    return shown;
  };
  const auto isStale = [](const NativeAgentHooks::WaitPresentation& shown) {
    return std::holds_alternative<NativeAgentHooks::StaleWait>(shown);
  };

  EXPECT_TRUE(isStale(store.agentWaitPresentation(delivery("agent_waiting", now + 60000))));  // no receiver yet
  store.agentHooks = helpers.hooks;
  const auto plain = store.agentWaitPresentation(delivery("ambient", std::nullopt));
  ASSERT_TRUE(std::holds_alternative<NativeAgentHooks::Present>(plain));
  EXPECT_EQ(std::get<NativeAgentHooks::Present>(plain).hostApplication, std::nullopt);
  EXPECT_TRUE(isStale(store.agentWaitPresentation(delivery("agent_waiting", std::nullopt))));
  EXPECT_TRUE(isStale(store.agentWaitPresentation(delivery("agent_waiting", now - 1))));
  EXPECT_TRUE(isStale(store.agentWaitPresentation(delivery("agent_waiting", now))));
  EXPECT_TRUE(helpers.log->empty());

  const auto waiting = store.agentWaitPresentation(delivery("agent_waiting", now + 1));
  ASSERT_TRUE(std::holds_alternative<NativeAgentHooks::Present>(waiting));
  EXPECT_EQ(std::get<NativeAgentHooks::Present>(waiting).hostApplication, "org.example.Terminal");
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"hooks.waitPresentation w1 w2"}));
}

TEST_F(StoreCharacter, HostAndDeviceMethodsComeBetweenTheStoresNamesAndTheBackends) {
  auto store = makeStore();
  connect(*store);
  std::vector<std::string> calls;
  store->onDeviceCall = [&](std::string name, NativeStore::Params params) -> Task<JSONValue> {
    calls.push_back(name + " " + writeJSON(JSONValue(params)));
    co_return JSONValue("from the host");
  };
  const auto outcome = [&](const std::string& name, const std::string& params) -> std::string {
    try {
      return writeJSON(runToEnd(executor, store->invoke(name, parseJSON(params).dictionary())));
    } catch (const NativeError& error) {
      return "native:" + error.message();
    } catch (const BackendFailure& failure) {
      return "backend:" + failure.code();
    }
  };
  EXPECT_EQ(outcome("window.showPet", "{}"), R"("from the host")");
  // A recording started from the bus is always the workspace's.
  EXPECT_EQ(outcome("voice.record.start", R"({"surfaceRole":"pet"})"), R"("from the host")");
  EXPECT_EQ(outcome("device.system", "{}"), R"("from the host")");
  // Another letter case is not a local method.
  EXPECT_EQ(outcome("Window.showPet", "{}"), "native:backend_domain_not_implemented:Window.showPet");
  EXPECT_EQ(calls, (std::vector<std::string>{"window.showPet {}", R"(voice.record.start {"surfaceRole":"workspace"})",
                                             "device.system {}"}));
}

TEST_F(StoreCharacter, WorkspacesAreCanonicalizedAgainstTheStoresSettingsAndGrants) {
  namespace fs = std::filesystem;
  TemporaryFolder work;
  fs::create_directories(work.path() / "project/src");
  const std::string root = fs::canonical(work.path() / "project").string();
  auto store = makeStore();
  fs::create_directories(store->clientFolder());
  store->directoryAccess.activate(store->clientFolder());
  store->directoryAccess.rememberWorkspaceSelection(root, std::nullopt);
  store->settings.set(JSONValue::object(
      {{"externalAgentActivity",
        JSONValue::object({{"workspaces", JSONValue::array({JSONValue::object(
                                              {{"rootPath", JSONValue(root)}, {"status", "allowed"}})})}})}}));

  const auto path = [&](const std::string& rootPath, const char* intent) {
    return writeJSON(*store->canonicalizeWorkspace(rootPath, intent).find("path"));
  };
  EXPECT_EQ(path(" " + root + "/src/../src/ \n", "event"), writeJSON(JSONValue(root + "/src")));
  EXPECT_EQ(path(root + "/missing", "event"), "null");
  EXPECT_EQ(path("/elsewhere/x", "event"), R"("/elsewhere/x")");
  EXPECT_EQ(path(root, "deny"), writeJSON(JSONValue(root)));
  EXPECT_EQ(path(root, "remove"), "null");
  // A folder never granted is refused and logged with its intent.
  fs::create_directories(work.path() / "other");
  EXPECT_EQ(path(fs::canonical(work.path() / "other").string(), "allow"), "null");
  EXPECT_EQ(failures("workspace.canonicalize_failed").size(), 1u);
  EXPECT_EQ(records("workspace.canonicalize_failed").front().text("levelLabel", ""), "warn");
}

TEST_F(StoreCharacter, AChatReferenceShowsTheChatAndIsQuotedInTheNextMessage) {
  auto store = makeStore();
  store->navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-1"));
  store->navigation.setDetailBusy(true);
  store->attachChatReference("Title", "Summary", {});
  EXPECT_EQ(store->navigation.chatReference().get(), std::nullopt);
  EXPECT_EQ(store->navigation.detailPath().get().size(), 1u);
  EXPECT_EQ(store->navigation.chatFocusRequest().get(), 0);

  store->navigation.setDetailBusy(false);
  store->attachChatReference("Title", "Summary", {});
  const std::string first = store->navigation.chatReference().get()->id;
  store->attachChatReference("Title", "Summary", {});
  const NativeChatReference reference = *store->navigation.chatReference().get();
  EXPECT_NE(reference.id, first);
  EXPECT_EQ(reference.generation, *store->dataGeneration());
  EXPECT_TRUE(store->navigation.detailPath().get().empty());
  EXPECT_EQ(store->workbenchTab(), NativeWorkbenchTab::brannock);
  EXPECT_EQ(store->navigation.chatFocusRequest().get(), 2);
  // In front of the user only while the workbench is on screen.
  EXPECT_FALSE(store->brannockVisible());
  store->workspaceVisible.set(true);
  EXPECT_TRUE(store->brannockVisible());
  store->navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-2"));
  EXPECT_FALSE(store->brannockVisible());

  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(store->composerChatText("  hi\n"), "Reference: Title\nSummary\n\nhi");
  store->attachChatReference("Title", "Summary", {"a", "b"});
  EXPECT_EQ(store->composerChatText("hi"), "Reference: Title\nSummary\nSource records: a, b\n\nhi");
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(store->composerChatText("hi"), "引用：Title\nSummary\n来源记录：a, b\n\nhi");

  // The reference is good only for the data it was taken from; it stays
  // attached so that the user can pick it again.
  store->setDataGeneration(*store->dataGeneration());
  store->attachChatReference("Title", "Summary", {});
  store->setDataGeneration(*store->dataGeneration() + 1);
  store->navigation.setChatReference(reference);
  EXPECT_THROW(
      {
        try {
          store->composerChatText("hi");
        } catch (const NativeError& error) {
          EXPECT_EQ(error.message(), "引用已过期，请重新选择");
          EXPECT_EQ(error.code(), std::nullopt);
          throw;
        }
      },
      NativeError);
  EXPECT_TRUE(store->navigation.chatReference().get().has_value());
}

TEST_F(StoreCharacter, TheSentTextFitsWithinTwelveThousandUnits) {
  auto store = makeStore();
  const auto fits = [&](const std::string& text) {
    try {
      return store->composerChatText(text).size();
    } catch (const NativeError& error) {
      EXPECT_EQ(error.message(), L("消息与引用合计不能超过 12000 字符"));
      return std::size_t{0};
    }
  };
  EXPECT_EQ(fits(" " + std::string(12000, 'a') + "\n"), 12000u);
  EXPECT_EQ(fits(std::string(12001, 'a')), 0u);
  // Units, not bytes: a character outside the basic plane counts twice.
  std::string wide;
  for (int i = 0; i < 6000; ++i) wide += "\U0001F600";
  EXPECT_EQ(fits(wide), wide.size());
  EXPECT_EQ(fits(wide + "a"), 0u);
  // The reference counts too.
  NativeLocalization::setLanguage("en-US");
  store->attachChatReference("T", "S", {});
  const std::size_t quoted = store->composerChatText("").size();
  EXPECT_EQ(fits(std::string(12000 - quoted, 'a')), 12000u);
  EXPECT_EQ(fits(std::string(12001 - quoted, 'a')), 0u);
  EXPECT_EQ(L("消息与引用合计不能超过 12000 字符"), "Message and reference must fit within 12,000 characters.");
  NativeLocalization::setLanguage("zh-CN");
}

}  // namespace
}  // namespace kw::testing
