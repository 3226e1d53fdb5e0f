#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

const char* const kInstallID = "6F9619FF-8B86-4D11-B42D-00C04FC964FF";

class SettingsPatch : public StoreTest {
 protected:
  void patch(NativeStore& store, const std::string& json, std::optional<std::string> source = std::nullopt) {
    run(store.patchSettings(parseJSON(json).dictionary(), std::move(source)));
  }
  std::vector<fake::FakeRequest> sentTo(const std::string& route, const std::string& method = "POST") const {
    std::vector<fake::FakeRequest> found;
    for (auto& request : backend.requests()) {
      if (request.route == route && request.method == method) found.push_back(request);
    }
    return found;
  }
  std::vector<JSONValue> recordingEvents(NativeStore& store) {
    std::vector<JSONValue> found;
    for (const JSONValue& event : store.analytics().queue()) {
      if (event.text("event", "") == "recording_toggled") found.push_back(*event.find("properties"));
    }
    return found;
  }
  bool captureEnabledOnBackend() {
    bool enabled = false;
    backend.withActivity([&](fake::FakeActivityPlane& plane) { enabled = plane.captureEnabled; });
    return enabled;
  }
};

// Every refusal is shown under "patch_settings", and a refused patch writes
// nothing and changes nothing on the backend.
TEST_F(SettingsPatch, RefusedPatchesAreReportedAndChangeNothing) {
  struct Case {
    const char* patch;
    bool connected;
    const char* code;
  } cases[] = {
      {"{}", true, "backend_settings_domain_not_implemented"},
      {R"({"scale":1,"volume":2})", true, "backend_settings_domain_not_implemented"},
      {R"({"musicListeningEnabled":false,"volume":2})", true, "backend_settings_domain_not_implemented"},
      {R"({"modelRouting":{"chat":{"model":"m"}},"scale":1})", true, "invalid_model_configuration"},
      {R"({"modelRouting":{"chat":{}}})", false, "invalid_model_configuration"},
      {R"({"modelRouting":"chat"})", true, "invalid_model_configuration"},
      {R"({"agentObservationWebhook":{"enabled":true},"uiLanguage":"en-US"})", true, "backend_not_connected"},
      {R"({"agentObservationWebhook":{"enabled":true}})", false, "backend_not_connected"},
      {R"({"externalAgentActivity":{"enabled":true,"notifyWaits":true}})", true, "invalid_external_agent_settings"},
      {R"({"externalAgentActivity":{"enabled":"yes"}})", true, "invalid_external_agent_settings"},
      {R"({"externalAgentActivity":{"enabled":true}})", false, "invalid_external_agent_settings"},
      {R"({"debug":3})", true, "invalid_local_preferences"},
      {R"({"scale":"big"})", true, "invalid_local_preferences"},
      {R"({"debug":{"activitySemanticAnalysisEnabled":true},"activity":{"semanticAnalysisEnabled":false}})", true,
       "invalid_settings"},
      {R"({"debug":{"userProfileReflectionEnabled":"no"}})", true, "invalid_settings"},
      {R"({"debug":{"activitySamplingEnabled":false}})", false, "backend_not_connected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patch);
    auto store = makeStore();
    if (c.connected) connect(*store);
    store->captureSampler = helpers.sampler;
    helpers.log->clear();
    backend.clearRequests();
    std::vector<std::string> recorded = failures();
    const JSONValue before = *store->settings;

    patch(*store, c.patch);
    EXPECT_EQ(*store->error(), c.code);
    recorded.push_back(std::string(c.code) + "/patch_settings");
    EXPECT_EQ(failures(), recorded);
    EXPECT_FALSE(std::filesystem::exists(preferencesFile()));
    EXPECT_TRUE(sentTo("v1/settings").empty());
    EXPECT_TRUE(sentTo("v1/activity/capture").empty());
    EXPECT_TRUE(helpers.log->empty()) << helpers.log->front();
    EXPECT_EQ(*store->settings, before);
  }
}

TEST_F(SettingsPatch, AMergedDebugObjectIsWrittenPrivatelyAndKeepsTheAnalyticsFields) {
  writePreferences(std::string(R"({"debug":{"activitySamplingEnabled":true},"analyticsInstallId":")") + kInstallID +
                   R"(","analyticsLastActiveDay":"2026-12-13"})");
  auto store = makeStore();
  patch(*store, R"({"debug":{"activitySamplingIntervalSeconds":60}})");
  EXPECT_EQ(*store->error(), std::nullopt);

  const JSONValue written = parseJSON(readFile(preferencesFile()));
  EXPECT_EQ(written, parseJSON(std::string(R"({"debug":{"activitySamplingEnabled":true,
      "activitySamplingIntervalSeconds":60},"analyticsInstallId":")") +
                               kInstallID + R"(","analyticsLastActiveDay":"2026-12-13"})"));
  struct stat status {};
  ASSERT_EQ(::stat(preferencesFile().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(JSONValue(store->localPreferences),
            parseJSON(R"({"debug":{"activitySamplingEnabled":true,"activitySamplingIntervalSeconds":60}})"));
  EXPECT_EQ(*store->settings->find("debug")->find("activitySamplingIntervalSeconds"), JSONValue(60));
  EXPECT_EQ(*store->snapshot->find("settings"), *store->settings);
}

TEST_F(SettingsPatch, MovedDebugSwitchesGoToTheBackendDocument) {
  auto store = makeStore();
  connect(*store);
  JSONValue changed;
  store->onSettingsChanged = [&](const JSONValue& settings) { changed = settings; };
  patch(*store, R"({"debug":{"userProfileReflectionEnabled":true}})");
  EXPECT_EQ(*store->error(), std::nullopt);

  const auto updates = sentTo("v1/settings");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(*parseJSON(updates[0].body).find("patch"), parseJSON(R"({"reflection":{"enabled":true}})"));
  EXPECT_FALSE(std::filesystem::exists(preferencesFile()));  // "debug" was empty after the move
  EXPECT_EQ(*store->settings->find("debug")->find("userProfileReflectionEnabled"), JSONValue(true));
  EXPECT_EQ(changed, *store->settings);
  EXPECT_EQ(*store->snapshot->find("settings"), *store->settings);
}

TEST_F(SettingsPatch, ALocalKeyShowsItsNewValueAtOnce) {
  writePreferences(R"({"scale":1})");  // within 0.25 to 1
  auto store = makeStore();
  connect(*store);
  patch(*store, R"({"scale":0.5,"uiLanguage":"en-US"})");
  EXPECT_EQ(*store->error(), std::nullopt);
  EXPECT_EQ(*store->settings->find("scale"), JSONValue(0.5));
  EXPECT_EQ(store->settings->text("uiLanguage", ""), "en-US");
  EXPECT_EQ(store->interfaceLanguage(), "en-US");
}

TEST_F(SettingsPatch, SwitchingRecordingOnAlignsTheBackendPermissionAndCountsTheChange) {
  struct Case {
    bool backendBefore;
    bool previouslyPublished;
    std::optional<std::string> source;
    bool settingsVisible;
    std::size_t permissionChanges;
    std::optional<std::string> eventSource;
  } cases[] = {
      {false, false, std::nullopt, true, 1, "settings"},
      {true, false, "onboarding", false, 0, "onboarding"},
      {true, false, std::nullopt, false, 0, "other"},
      {true, true, std::nullopt, false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    backend.withActivity([&](fake::FakeActivityPlane& plane) { plane.captureEnabled = c.backendBefore; });
    std::filesystem::remove_all(profile.path() / "native-client");
    if (c.previouslyPublished) writePreferences(R"({"debug":{"activitySamplingEnabled":true}})");
    auto store = makeStore();
    connect(*store);
    store->settingsVisible.set(c.settingsVisible);
    backend.clearRequests();

    patch(*store, R"({"debug":{"activitySamplingEnabled":true}})", c.source);
    EXPECT_EQ(*store->error(), std::nullopt);
    EXPECT_EQ(sentTo("v1/activity/capture").size(), c.permissionChanges);
    EXPECT_TRUE(captureEnabledOnBackend());
    EXPECT_EQ(*parseJSON(readFile(preferencesFile())).find("debug"), parseJSON(R"({"activitySamplingEnabled":true})"));
    const auto events = recordingEvents(*store);
    if (c.eventSource) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(*events[0].find("enabled"), JSONValue(true));
      EXPECT_EQ(events[0].text("source", ""), *c.eventSource);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

TEST_F(SettingsPatch, SwitchingRecordingOffStopsTheSamplerBeforeTheBackendIsAsked) {
  backend.withActivity([](fake::FakeActivityPlane& plane) { plane.captureEnabled = true; });
  writePreferences(R"({"debug":{"activitySamplingEnabled":true}})");
  auto store = makeStore();
  connect(*store);
  store->captureSampler = helpers.sampler;
  bool stoppedFirst = false;
  backend.withActivity([&](fake::FakeActivityPlane& plane) {
    plane.onCaptureChange = [&](const JSONValue&) { stoppedFirst = !helpers.sampler->running(); };
  });
  patch(*store, R"({"debug":{"activitySamplingEnabled":false}})");
  EXPECT_TRUE(stoppedFirst);
  // Stopped by the patch, and again by the capture decision after it.
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"sampler.stop", "sampler.stop"}));
  EXPECT_FALSE(captureEnabledOnBackend());
  EXPECT_EQ(*store->settings->find("debug")->find("activitySamplingEnabled"), JSONValue(false));
}

TEST_F(SettingsPatch, RecordingTheBackendNoLongerPermitsIsSwitchedOffAfterAPatch) {
  writePreferences(R"({"debug":{"activitySamplingEnabled":true}})");
  backend.withActivity([](fake::FakeActivityPlane& plane) { plane.captureEnabled = false; });
  auto store = makeStore();
  connect(*store);
  OnboardingView finished;
  finished.completedAt = 1;
  store->onboardingState.set(finished);
  store->captureSampler = helpers.sampler;
  patch(*store, R"({"scale":0.5})");
  EXPECT_EQ(*store->error(), std::nullopt);
  // The capture decision stops it, the consent patch stops it, and the
  // decision after that patch finds sampling off.
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"sampler.stop", "sampler.stop", "sampler.stop"}));
  EXPECT_EQ(*store->settings->find("debug")->find("activitySamplingEnabled"), JSONValue(false));
  EXPECT_EQ(*parseJSON(readFile(preferencesFile())).find("debug"), parseJSON(R"({"activitySamplingEnabled":false})"));
  EXPECT_TRUE(sentTo("v1/activity/capture").empty());  // the backend already said no
}

TEST_F(SettingsPatch, AFailedSettingsUpdateWritesNothingLocally) {
  backend.script("v1/settings", fake::FakeAnswer::error(503, "backend_unavailable"));
  auto store = makeStore();
  connect(*store);
  patch(*store, R"({"uiLanguage":"en-US","scale":0.5})");
  ASSERT_TRUE(store->error()->has_value());
  EXPECT_FALSE(std::filesystem::exists(preferencesFile()));
  EXPECT_TRUE(store->localPreferences.empty());
}

TEST_F(SettingsPatch, TheWebhookPathPublishesItsBlockOnSuccessAndOnFailure) {
  auto store = makeStore();
  connect(*store);
  store->webhookRunner = helpers.webhookRunner;
  patch(*store, R"({"agentObservationWebhook":{"enabled":true}})");
  EXPECT_EQ(*store->error(), std::nullopt);
  executor.runUntilIdle();
  // The flush that follows re-reads the policy and sends what waits.
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"webhook.update", "webhook.readCurrent", "webhook.poll"}));
  EXPECT_EQ(*store->settings->find("agentObservationWebhook"), helpers.webhook->publicSettings());

  helpers.webhook->updateFailure = std::make_exception_ptr(BackendFailure("invalid_webhook_policy"));
  patch(*store, R"({"agentObservationWebhook":{"url":"x"}})");
  EXPECT_EQ(*store->error(), "invalid_webhook_policy");
  EXPECT_EQ(*store->settings->find("agentObservationWebhook"), helpers.webhook->publicSettings());

  // A backend without webhooks has no configuration to make.
  auto plain = makeStore();
  connect(*plain, {"memory.v2"});
  patch(*plain, R"({"agentObservationWebhook":{"enabled":true}})");
  EXPECT_EQ(*plain->error(), "webhook_unavailable");
}

TEST_F(SettingsPatch, IntakeGoesOffLocallyBeforeTheBackendIsAsked) {
  auto store = makeStore();
  connect(*store);
  helpers.hooks->enabled = true;
  backend.withActivity([](fake::FakeActivityPlane& plane) { plane.externalAgentEnabled = true; });
  patch(*store, R"({"externalAgentActivity":{"enabled":false}})");
  EXPECT_EQ(*store->error(), std::nullopt);
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"hooks.setEnabled false", "hooks.flushWaits"}));
  ASSERT_EQ(sentTo("v1/activity/capture").size(), 1u);
  bool backendIntake = true;
  backend.withActivity([&](fake::FakeActivityPlane& plane) { backendIntake = plane.externalAgentEnabled; });
  EXPECT_FALSE(backendIntake);
  EXPECT_FALSE(store->externalAgentSyncPending);
  EXPECT_EQ(*store->settings->find("externalAgentActivity"),
            parseJSON(R"({"enabled":false,"notifyWaits":true,"permissionSyncPending":false})"));

  helpers.log->clear();
  patch(*store, R"({"externalAgentActivity":{"enabled":true}})");
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"hooks.setEnabled false", "hooks.flushWaits", "hooks.start",
                                                    "hooks.setEnabled true"}));
  EXPECT_TRUE(helpers.hooks->enabled);

  helpers.log->clear();
  patch(*store, R"({"externalAgentActivity":{"notifyWaits":false}})");
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"hooks.notifyWaits false"}));
  EXPECT_EQ(*store->settings->find("externalAgentActivity")->find("notifyWaits"), JSONValue(false));
}

TEST_F(SettingsPatch, AnIntakeAnswerForAReplacedSessionIsABindingMismatch) {
  auto store = makeStore();
  connect(*store);
  const auto view = [](bool agent, bool held) {
    fake::FakeAnswer answer = fake::FakeAnswer::withJSON(
        JSONValue::object({{"revision", 0}, {"enabled", false}, {"externalAgentEnabled", agent}}));
    answer.generation = fake::FakeAnswer::Generation::echo;
    answer.held = held;
    return answer;
  };
  backend.script("v1/activity/capture", view(false, false));  // the read before the change
  backend.script("v1/activity/capture", view(true, true));    // the change, held
  auto patching =
      spawn(executor, store->patchSettings(parseJSON(R"({"externalAgentActivity":{"enabled":true}})").dictionary()));
  ASSERT_TRUE(awaitRequests(2));
  // The profile is rebound while the backend thinks.
  connect(*store);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return patching.isDone(); }));
  EXPECT_EQ(*store->error(), "binding_mismatch");
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"hooks.setEnabled false", "hooks.flushWaits"}));
  EXPECT_FALSE(helpers.hooks->enabled);
  EXPECT_TRUE(store->externalAgentSyncPending);
  EXPECT_EQ(*store->settings->find("externalAgentActivity")->find("permissionSyncPending"), JSONValue(true));
}

TEST_F(SettingsPatch, ModelRoutingChangesOnlyTheNamedRouteMembers) {
  auto store = makeStore();
  connect(*store);
  std::vector<JSONValue> sent;
  backend.withActivity([&](fake::FakeActivityPlane& plane) {
    plane.onModelChange = [&](const JSONValue& body) { sent.push_back(body); };
  });
  patch(*store, R"({"modelRouting":{"chat":{"model":"m"}}})");
  EXPECT_EQ(*store->error(), std::nullopt);
  ASSERT_EQ(sent.size(), 1u);
  const JSONValue* routing = sent[0].find("modelRouting");
  ASSERT_TRUE(routing);
  EXPECT_EQ(routing->find("chat")->text("model", ""), "m");
  EXPECT_EQ(*sent[0].find("selectSource"), JSONValue(false));
  EXPECT_TRUE(store->settings->find("modelConfigurationPending"));

  patch(*store, R"({"modelRouting":{"other":{}}})");
  EXPECT_EQ(*store->error(), "invalid_model_configuration");
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
}  // namespace kw::testing
