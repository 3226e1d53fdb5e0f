#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/base/Digest.h"
#include "support/localization/Localization.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "image data";
const std::string kJPEG = std::string("\xFF\xD8\xFF\xE0", 4) + "image data";

class StoreCaptureCommands : public StoreTest {
 protected:
  StoreCaptureCommands() {
    platform.openFile = [this](const fs::path& file) {
      opened.push_back(file);
      return openerWorks;
    };
  }
  fs::path artifactFile(const std::string& name, const std::string& bytes) {
    const fs::path file = profile.path() / name;
    writeFile(file, bytes);
    return file;
  }

  std::vector<fs::path> opened;
  bool openerWorks = true;
};

TEST_F(StoreCaptureCommands, VoicePreviewOnlyWhereAPreviewIsShown) {
  auto store = makeStore();
  EXPECT_EQ(invoke(*store, "voice.preview.stop"), "native:local_voice_unavailable");
  std::vector<std::string> calls;
  store->onVoicePreview = [&](const std::string& name, const std::string& text) {
    calls.push_back(name + "|" + text);
    return JSONValue(name);
  };
  // Nothing shows a preview: only stopping one is allowed.
  EXPECT_EQ(invoke(*store, "voice.preview.status"), "native:chat-surface-unavailable");
  EXPECT_EQ(invoke(*store, "voice.preview"), "native:chat-surface-unavailable");
  EXPECT_EQ(invoke(*store, "voice.preview.stop"), R"("voice.preview.stop")");
  // The first-run meeting previews without a backend.
  store->firstRunMeetingVisible = true;
  store->firstRunConnectionFlow.set(true);
  EXPECT_EQ(invoke(*store, "voice.preview.status"), R"("voice.preview.status")");
  store->firstRunMeetingVisible = false;
  connect(*store);
  EXPECT_EQ(invoke(*store, "voice.preview"), "native:chat-surface-unavailable");
  store->settingsVisible.set(true);

  calls.clear();
  struct Case {
    std::string params;
    std::string outcome;
  } cases[] = {
      {R"({"text":"  hello \n"})", R"("voice.preview")"},
      {"{}", R"("voice.preview")"},
      {R"({"text":42})", "native:invalid-voice-preview-text"},
      {R"({"text":"   "})", "native:invalid-voice-preview-text"},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke(*store, "voice.preview", c.params), c.outcome) << c.params;
  EXPECT_EQ(calls, (std::vector<std::string>{"voice.preview|hello",
                                             "voice.preview|" + L("我在这里，声音和大小都可以慢慢调。")}));

  // The character's own speech and a turn in flight come first.
  calls.clear();
  store->speechText.set("speaking");
  EXPECT_EQ(invoke(*store, "voice.preview", R"({"text":42})"), R"("voice.preview.reject")");
  store->speechText.set("");
  store->isBusy.set(true);
  EXPECT_EQ(invoke(*store, "voice.preview"), R"("voice.preview.reject")");
  EXPECT_EQ(calls, (std::vector<std::string>{"voice.preview.reject|", "voice.preview.reject|"}));
}

TEST_F(StoreCaptureCommands, ExportEndsItsLeaseOnEveryPath) {
  int starts = 0;
  int stops = 0;
  directoryOperations = NativeDirectoryAccess::Operations::system();
  directoryOperations->start = [&](const fs::path&) { return ++starts > 0; };
  directoryOperations->stop = [&](const fs::path&) { ++stops; };
  auto store = makeStore();
  const fs::path destination = profile.path() / "exports";
  fs::create_directories(destination);
  fs::create_directories(store->clientFolder());
  store->directoryAccess.activate(store->clientFolder());

  // The destination is checked before the backend.
  for (const char* bad : {R"({"destinationPath":"/x","extra":1})", R"({"destinationPath":7})", "{}"}) {
    EXPECT_EQ(invoke(*store, "data.export", bad), "native:invalid_profile_export_destination") << bad;
  }
  const std::string params = writeJSON(JSONValue::object({{"destinationPath", destination.string()}}));
  EXPECT_EQ(invoke(*store, "data.export", params), "backend:backend_not_connected");
  connect(*store);
  EXPECT_EQ(invoke(*store, "data.export", params), "native:" + std::string(NativeDirectoryAccess::chooseInPicker));

  struct Case {
    const char* path;
    std::string outcome;
  } cases[] = {{"success", R"({"status":"exported"})"}, {"failure", "native:export_failed"}, {"moved on", "cancelled"}};
  for (const Case& c : cases) {
    store->directoryAccess.rememberSelection(destination, "export", false);
    helpers.exporter->failure =
        c.path == std::string("failure") ? std::make_exception_ptr(NativeError("export_failed")) : nullptr;
    helpers.exporter->takes = std::chrono::seconds(1);
    auto task = spawn(executor, store->invoke("data.export", parseJSON(params).dictionary()));
    executor.runUntilIdle();
    EXPECT_EQ(stops + 1, starts) << c.path;  // the command's lease is open while it exports
    if (c.path == std::string("moved on")) store->setDataGeneration(*store->dataGeneration() + 1);
    executor.advance(std::chrono::seconds(1));
    executor.runUntilIdle();
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(outcome([&] { return task.get(); }), c.outcome) << c.path;
    EXPECT_EQ(stops, starts) << c.path;
  }
  EXPECT_EQ(starts, 6);
  EXPECT_EQ(helpers.folders, std::vector<fs::path>{store->captureDirectory() / "profile-export"});
  EXPECT_EQ(std::count(helpers.log->begin(), helpers.log->end(), "export.to exports"), 3);
}

TEST_F(StoreCaptureCommands, SamplingPreferencesGoUnderDebug) {
  auto store = makeStore();
  for (const char* bad : {"{}", R"({"artifactMode":"none","other":1})", R"({"activitySamplingArtifactMode":"none"})"}) {
    EXPECT_EQ(invoke(*store, "activity.sampling.update", bad), "native:invalid_sampling_preferences") << bad;
  }
  EXPECT_EQ(invoke(*store, "activity.sampling.update", R"({"artifactMode":"ephemeral"})"),
            R"({"artifactMode":"ephemeral","artifactRetentionDays":null})");
  EXPECT_EQ(parseJSON(readFile(preferencesFile())),
            parseJSON(R"({"debug":{"activitySamplingArtifactMode":"ephemeral"}})"));
  EXPECT_EQ(invoke(*store, "activity.sampling.update", R"({"artifactRetentionDays":7})"),
            R"({"artifactMode":"ephemeral","artifactRetentionDays":7})");
  // The settings patch checks the values and shows its refusal; the command fails with it.
  const std::string refused = invoke(*store, "activity.sampling.update", R"({"artifactRetentionDays":5})");
  ASSERT_TRUE(store->error()->has_value());
  EXPECT_EQ(refused, "native:" + **store->error());
  EXPECT_EQ(store->settings->find("debug")->number("activitySamplingArtifactRetentionDays", 0), 7);
}

TEST_F(StoreCaptureCommands, OnlyImagesReachTheDesktopOpener) {
  auto store = makeStore();
  connect(*store);
  struct Case {
    std::string name;
    std::string bytes;
    // The file the opener gets: the artifact itself, a copy under an image
    // name, or nothing.
    enum { itself, copy, refused } shown;
  } cases[] = {
      {"shot.png", kPNG, Case::itself},
      {"shot.JPEG", kJPEG, Case::itself},
      {"shot.jpg", kJPEG, Case::itself},
      {"download.bin", kPNG, Case::copy},
      {"fake.png", kJPEG, Case::copy},
      {"run.desktop", "[Desktop Entry]\nExec=sh -c 'touch /tmp/owned'\n", Case::refused},
      {"script.png", "#!/bin/sh\nrm -rf ~\n", Case::refused},
      {"empty.jpg", "", Case::refused},
  };
  auto artifacts = std::make_shared<FakeCaptureArtifacts>();
  for (const Case& c : cases) {
    opened.clear();
    helpers.remote->file = artifactFile(c.name, c.bytes);
    artifacts->files[c.name] = helpers.remote->file;
    const std::string remote = invoke(*store, "activity.artifact.openRemote", R"({"id":"A1"})");
    store->captureArtifacts = artifacts;
    const std::string local =
        invoke(*store, "activity.artifact.openLocal", writeJSON(JSONValue::object({{"id", c.name}})));
    if (c.shown == Case::refused) {
      EXPECT_EQ(remote, "backend:artifact_preview_failed") << c.name;
      EXPECT_EQ(local, "native:local_artifact_open_failed") << c.name;
      EXPECT_TRUE(opened.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(remote, R"({"opened":true})") << c.name;
    EXPECT_EQ(local, R"({"opened":true})") << c.name;
    ASSERT_EQ(opened.size(), 2u) << c.name;
    if (c.shown == Case::itself) {
      EXPECT_EQ(opened[0], helpers.remote->file) << c.name;
    } else {
      const std::string extension = c.bytes == kPNG ? ".png" : ".jpg";
      EXPECT_EQ(opened[0], store->clientFolder() / "previews" / (sha256Hex(c.bytes) + extension)) << c.name;
      EXPECT_EQ(readFile(opened[0]), c.bytes);
    }
    EXPECT_EQ(opened[1], opened[0]);
  }
  // An image nothing opens.
  openerWorks = false;
  helpers.remote->file = artifactFile("shot.png", kPNG);
  EXPECT_EQ(invoke(*store, "activity.artifact.openRemote", R"({"id":"A1"})"), "backend:artifact_preview_failed");
  EXPECT_EQ(invoke(*store, "activity.artifact.openLocal", R"({"id":"shot.png"})"), "native:local_artifact_open_failed");
  EXPECT_EQ(helpers.folders, std::vector<fs::path>{store->captureDirectory() / "remote-artifacts"});
}

TEST_F(StoreCaptureCommands, ArtifactGuards) {
  auto store = makeStore();
  // A kept screenshot needs no backend, a remote one does.
  EXPECT_EQ(invoke(*store, "activity.artifact.openRemote", R"({"id":"A1"})"), "backend:backend_not_connected");
  EXPECT_EQ(invoke(*store, "activity.artifact.openLocal", R"({"id":"A1"})"), "native:local_artifact_unavailable");
  auto artifacts = std::make_shared<FakeCaptureArtifacts>();
  artifacts->files["A1"] = artifactFile("a1.png", kPNG);
  store->captureArtifacts = artifacts;
  EXPECT_EQ(invoke(*store, "activity.artifact.openLocal", R"({"id":1})"), "native:local_artifact_unavailable");
  EXPECT_EQ(invoke(*store, "activity.artifact.openLocal", R"({"id":"A1"})"), R"({"opened":true})");

  connect(*store);
  EXPECT_EQ(invoke(*store, "activity.artifact.openRemote", R"({"id":7})"), "backend:backend_not_connected");
  // The binding changes while the artifact downloads: the download is dropped.
  helpers.remote->file = artifacts->files["A1"];
  helpers.remote->downloadTakes = std::chrono::seconds(1);
  opened.clear();
  auto task = spawn(executor, store->invoke("activity.artifact.openRemote", parseJSON(R"({"id":"A1"})").dictionary()));
  executor.runUntilIdle();
  connect(*store);
  executor.advance(std::chrono::seconds(1));
  executor.runUntilIdle();
  ASSERT_TRUE(task.isDone());
  EXPECT_EQ(outcome([&] { return task.get(); }), "backend:binding_mismatch");
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(helpers.log->back(), "remote.clear");
}

TEST_F(StoreCaptureCommands, ProbeRunsOneSampleAndReportsItsStages) {
  auto store = makeStore();
  store->onCaptureScreen = []() -> Task<std::shared_ptr<NativeCapturedScreen>> { co_return nullptr; };
  EXPECT_EQ(invoke(*store, "permissions.probe", R"({"a":""})"), "native:invalid_capture_request");
  EXPECT_EQ(invoke(*store, "permissions.probe"), "backend:backend_not_connected");
  connect(*store);
  store->captureSuspended = true;
  EXPECT_EQ(invoke(*store, "permissions.probe"), "native:local_capture_unavailable");
  store->captureSuspended = false;

  helpers.sampler->inFlight = true;
  EXPECT_EQ(invoke(*store, "permissions.probe"), "native:" + L("上次文字识别尚未结束，请稍后重试。"));
  helpers.sampler->inFlight = false;

  helpers.sampler->probeResult = false;
  EXPECT_EQ(invoke(*store, "permissions.probe"), "native:capture_probe_required");

  store->captureFailure = "capture failed";
  store->captureFailureCode = "screen_capture_failed";
  helpers.sampler->probeResult = true;
  helpers.sampler->ocrProvider = "tesseract";
  helpers.log->clear();
  EXPECT_EQ(invoke(*store, "permissions.probe"),
            R"({"ocrProvider":"tesseract","ok":true,"stages":{"capture":{"status":"ok"},"ocr":{"status":"ok"},)"
            R"("redaction":{"status":"ok"}}})");
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(executor.clock().wallNow().time_since_epoch()).count();
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"sampler.sample " + std::to_string(now) + " 0.200000 probe"});
  EXPECT_FALSE(store->captureFailure);

  // The data source changes while the sample runs.
  helpers.sampler->sampleTakes = std::chrono::seconds(1);
  auto task = spawn(executor, store->invoke("permissions.probe", {}));
  executor.runUntilIdle();
  store->setDataGeneration(*store->dataGeneration() + 1);
  executor.advance(std::chrono::seconds(1));
  executor.runUntilIdle();
  ASSERT_TRUE(task.isDone());
  EXPECT_EQ(outcome([&] { return task.get(); }), "cancelled");
}

TEST_F(StoreCaptureCommands, SchedulingNeedsAProbeSamplingAndConsent) {
  auto store = makeStore();
  connect(*store);
  store->settings.set(parseJSON(R"({"debug":{"activitySamplingEnabled":true}})"));
  // Never makes a sampler of its own.
  EXPECT_EQ(invoke(*store, "activity.ensureScheduled"), "native:capture_probe_required");
  EXPECT_FALSE(store->captureSampler);
  store->captureSampler = helpers.sampler;
  EXPECT_EQ(invoke(*store, "activity.ensureScheduled"), "native:capture_probe_required");
  helpers.sampler->probed = true;
  EXPECT_EQ(invoke(*store, "activity.ensureScheduled", R"({"now":true})"), "native:invalid_capture_request");
  store->settings.set(parseJSON(R"({"debug":{"activitySamplingEnabled":false}})"));
  EXPECT_EQ(invoke(*store, "activity.ensureScheduled"), "native:capture_probe_required");
  store->settings.set(parseJSON(R"({"debug":{"activitySamplingEnabled":true}})"));

  EXPECT_EQ(invoke(*store, "activity.ensureScheduled"), "backend:capture_consent_required");
  backend.withActivity([](fake::FakeActivityPlane& plane) { plane.captureEnabled = true; });
  store->captureFailure = "capture failed";
  EXPECT_EQ(invoke(*store, "activity.ensureScheduled"), R"({"scheduled":true})");
  EXPECT_FALSE(store->captureFailure);

  // What changes while the backend is asked turns the answer into a cancellation.
  const std::function<void()> changes[] = {
      [&] { connect(*store); },
      [&] { store->setDataGeneration(*store->dataGeneration() + 1); },
      [&] { store->captureSuspended = true; },
      [&] { store->snapshot.set(parseJSON(R"({"character":{"state":{"absencePresence":"away"}}})")); },
  };
  for (const auto& change : changes) {
    connect(*store);
    store->captureSuspended = false;
    store->snapshot.set(JSONValue::object({}));
    backend.clearRequests();
    fake::FakeAnswer held =
        fake::FakeAnswer::domain(parseJSON(R"({"revision":1,"enabled":true,"externalAgentEnabled":false})"));
    held.held = true;
    backend.script("v1/activity/capture", held);
    auto task = spawn(executor, store->invoke("activity.ensureScheduled", {}));
    ASSERT_TRUE(awaitRequests(1));
    change();
    backend.release();
    ASSERT_TRUE(executor.runUntil([&] { return task.isDone(); }));
    EXPECT_EQ(outcome([&] { return task.get(); }), "cancelled");
  }
}

TEST_F(StoreCaptureCommands, HealthNeedsNothingAndNeverFails) {
  auto store = makeStore();
  EXPECT_EQ(invoke(*store, "device.capture.health"),
            R"({"error":null,"failureKind":null,"lastSuccessAt":null,"pendingCount":0,"probeOk":false,)"
            R"("scheduled":false,"status":"checking"})");
  store->captureFailure = "capture failed";
  EXPECT_EQ(parseJSON(invoke(*store, "device.capture.health")).text("failureKind", ""), "capture failed");
  store->captureFailureKind = "permission";
  store->captureSampler = helpers.sampler;
  helpers.sampler->probed = true;
  helpers.sampler->successAt = 1700000000000;
  helpers.sampler->pending = {"op-1", "op-2"};
  EXPECT_EQ(invoke(*store, "device.capture.health"),
            R"({"error":"capture failed","failureKind":"permission","lastSuccessAt":1700000000000,"pendingCount":2,)"
            R"("probeOk":true,"scheduled":true,"status":"blocked"})");
}

}  // namespace
}  // namespace kw::testing
