#include "features/sensing/NativeScreenCaptureSampler.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "features/sensing/NativeCaptureImage.h"
#include "features/sensing/NativeCaptureSkipped.h"
#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;
using kw::NativeScreenCaptureSampler;
using kw::testing::readFile;
using kw::testing::TemporaryFolder;
using kw::testing::writeFile;

kw::BackendBinding binding() {
  return kw::BackendBinding::make("https://backend.example", "server", "account", "device", "gen-1");
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const kw::BackendFailure& e) {
    return e.code();
  } catch (const kw::NativeError& e) {
    return e.code().value_or(e.message());
  } catch (const kw::CancellationError&) {
    return "cancelled";
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string failureOf(auto&& call) {
  try {
    call();
  } catch (...) {
    return describe(std::current_exception());
  }
  return "none";
}

// The backend's capture routes as the sampler sees them: batches kept by
// operation id, with failures to inject.
struct FakeBackend {
  bool enabled = true;
  int permissionCalls = 0;
  std::map<std::string, kw::JSONValue> stored;  // operation id -> receipt
  std::vector<std::vector<std::string>> batchTexts;
  std::optional<kw::BackendFailure> submitFailure;
  std::optional<kw::BackendFailure> receiptFailure;
  int submits = 0;

  kw::ScreenCaptureReceipt store(const kw::ScreenCaptureBatch& batch) {
    auto found = stored.find(batch.operationId());
    if (found == stored.end()) {
      kw::JSONValue::Array factIds;
      std::vector<std::string> texts;
      for (const auto& fact : batch.facts()) {
        factIds.push_back(kw::JSONValue("fact-" + fact.sourceId()));
        if (auto* screen = std::get_if<kw::RedactedScreenFact>(&fact.value())) texts.push_back(screen->text());
      }
      batchTexts.push_back(texts);
      found = stored
                  .emplace(batch.operationId(),
                           kw::JSONValue::object({{"operationId", batch.operationId()},
                                                  {"generation", "gen-1"},
                                                  {"batchId", "batch-" + std::to_string(stored.size() + 1)},
                                                  {"factIds", kw::JSONValue(factIds)}}))
                  .first;
    }
    return kw::ScreenCaptureReceipt::decode(found->second);
  }

  NativeScreenCaptureSampler::Backend backend() {
    NativeScreenCaptureSampler::Backend made;
    made.binding = [] { return binding(); };
    made.permission = [this]() -> kw::Task<kw::ScreenCapturePermission> {
      ++permissionCalls;
      co_return kw::ScreenCapturePermission::decode(
          kw::JSONValue::object({{"generation", "gen-1"}, {"revision", 1}, {"enabled", enabled}}));
    };
    made.submit = [this](kw::ScreenCaptureBatch batch) -> kw::Task<kw::ScreenCaptureReceipt> {
      ++submits;
      if (submitFailure) throw *submitFailure;
      co_return store(batch);
    };
    made.receipt = [this](std::string operationId) -> kw::Task<kw::ScreenCaptureReceipt> {
      if (receiptFailure) throw *receiptFailure;
      auto found = stored.find(operationId);
      if (found == stored.end()) throw kw::BackendFailure("not_found", 404);
      co_return kw::ScreenCaptureReceipt::decode(found->second);
    };
    return made;
  }
};

std::string png() {
  NativeImage image{2, 2, false, std::vector<std::uint8_t>(16, 90)};
  return nativePNG(image.view());
}

struct NativeScreenCaptureSamplerTest : ::testing::Test {
  kw::VirtualClock clock{kw::Clock::TimePoint{}, kw::Clock::WallTime{std::chrono::milliseconds(1'700'000'000'000)}};
  kw::ManualExecutor main{clock};
  TemporaryFolder folder;
  FakeBackend fake;
  std::shared_ptr<kw::NativeCaptureArtifactStore> artifacts =
      std::make_shared<kw::NativeCaptureArtifactStore>(folder / "artifacts", binding());
  std::deque<kw::NativeCapturedScreen> screens;
  bool idle = false;
  int captures = 0;
  std::vector<std::string> skipped;
  std::vector<std::string> failures;
  int recovered = 0;

  std::int64_t now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
  }

  static kw::NativeCapturedScreen screen(std::string text, std::string hash = "00000000000000ff") {
    return {std::move(text), std::move(hash), std::nullopt, 1, png(), "tesseract"};
  }

  std::unique_ptr<NativeScreenCaptureSampler> make(std::string mode = "standard") {
    auto sampler = std::make_unique<NativeScreenCaptureSampler>(
        main, fake.backend(), folder.path(), 15, artifacts, mode, 3, [this] { return idle; },
        [this]() -> kw::Task<std::shared_ptr<kw::NativeCapturedScreen>> {
          ++captures;
          if (screens.empty()) co_return std::make_shared<kw::NativeCapturedScreen>(screen("still"));
          auto next = std::make_shared<kw::NativeCapturedScreen>(screens.front());
          if (screens.size() > 1) screens.pop_front();
          co_return next;
        });
    sampler->onSkipped = [this](const std::string& code) { skipped.push_back(code); };
    sampler->onFailure = [this](std::exception_ptr error) { failures.push_back(describe(error)); };
    sampler->onRecovered = [this] { ++recovered; };
    return sampler;
  }

  // Runs one task to its end on the main executor, in virtual time.
  std::string run(kw::Task<void> task) {
    auto handle = kw::spawn(main, std::move(task));
    main.runUntilIdle();
    if (!handle.isDone()) return "pending";
    return failureOf([&] { handle.get(); });
  }

  kw::JSONValue journal() const { return kw::parseJSON(readFile(folder / "capture-operations.json")); }
};

TEST_F(NativeScreenCaptureSamplerTest, PolicyBounds) {
  auto sampler = make();
  struct Case {
    double interval;
    double delta;
    std::int64_t rotation;
    bool valid;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {30, 0, 15, true},       {1800, 1, 30, true},    {-0.0 + 30, -0.0, 15, true}, {29.999, 0.2, 15, false},
      {1800.001, 0.2, 15, false}, {nan, 0.2, 15, false}, {30, -0.01, 15, false},     {30, 1.01, 15, false},
      {30, 0.2, 20, false},
  };
  for (const Case& c : cases) {
    auto fresh = make();
    EXPECT_EQ(failureOf([&] { fresh->start(c.interval, c.delta, c.rotation, "none", 3); }),
              c.valid ? "none" : "invalid_capture_policy")
        << c.interval << " " << c.delta << " " << c.rotation;
    EXPECT_EQ(fresh->running(), c.valid);
    fresh->stop();
  }
  // Settling refuses even an invalid policy.
  sampler->pauseForSuspension(now());
  EXPECT_EQ(failureOf([&] { sampler->start(1, 0.2, 15, "none", 3); }), "capture_shutdown_pending");
}

TEST_F(NativeScreenCaptureSamplerTest, TwoChangingStepsUploadOneBatchAndConfirmTheirScreenshots) {
  auto sampler = make();
  screens = {screen("Quarterly report draft one"), screen("Mail: password: hunter2 in the inbox", "ff00000000000000")};
  EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");
  clock.advance(30s);
  EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");
  EXPECT_EQ(sampler->buffer().factCount(), 2u);
  EXPECT_EQ(sampler->captureCount(), 2);
  EXPECT_EQ(sampler->lastOCRProvider(), "tesseract");

  EXPECT_EQ(run(sampler->prepareForTransfer(now())), "none");
  ASSERT_EQ(fake.batchTexts.size(), 1u);
  EXPECT_EQ(fake.batchTexts[0],
            (std::vector<std::string>{"Quarterly report draft one", "Mail: password: [REDACTED] in the inbox"}));
  EXPECT_TRUE(sampler->pendingOperationIDs().empty());
  EXPECT_FALSE(sampler->hasUnsubmittedFacts());

  const kw::JSONValue index = kw::parseJSON(readFile(folder / "artifacts" / "index.json"));
  ASSERT_EQ(index.list("records").size(), 2u);
  for (const kw::JSONValue& record : index.list("records")) {
    EXPECT_EQ(record.text("batchId", ""), "batch-1");
    EXPECT_EQ(record.text("factId", "").rfind("fact-", 0), 0u);
    EXPECT_EQ(kw::testing::modeOf(folder / "artifacts" / (record.text("id", "") + ".png")), 0600u);
  }
  EXPECT_EQ(kw::testing::modeOf(folder / "artifacts"), 0700u);
  EXPECT_EQ(journal().list("operationIds").size(), 0u);
}

TEST_F(NativeScreenCaptureSamplerTest, ShutdownWithTheBackendRefusingKeepsTheFactAndDropsItsScreenshot) {
  auto sampler = make();
  screens = {screen("one open fact")};
  EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");
  ASSERT_EQ(artifacts->records().size(), 1u);
  fake.submitFailure = kw::BackendFailure("server_error", 500);
  EXPECT_EQ(run(sampler->prepareForShutdown(now())), "server_error");
  sampler->finishShutdownAttempt(now());
  EXPECT_TRUE(artifacts->records().empty());
  for (const auto& entry : std::filesystem::directory_iterator(folder / "artifacts")) {
    EXPECT_NE(entry.path().extension(), ".png");
  }

  // The batch sent but not answered is journaled: the facts are in a
  // submission still being settled.
  EXPECT_EQ(sampler->pendingOperationIDs().size(), 1u);
  EXPECT_FALSE(sampler->hasUnsubmittedFacts());
}

TEST_F(NativeScreenCaptureSamplerTest, ConsentWithdrawnStopsAndEmptiesTheBuffer) {
  auto sampler = make();
  sampler->start(30, 0.2, 15, "standard", 3);
  main.runUntilIdle();
  EXPECT_EQ(sampler->buffer().factCount(), 1u);
  fake.enabled = false;
  main.advance(30s);
  EXPECT_EQ(failures, std::vector<std::string>{"capture_consent_required"});
  EXPECT_FALSE(sampler->running());
  EXPECT_EQ(sampler->buffer().factCount(), 0u);
  EXPECT_TRUE(artifacts->records().empty());
  const int calls = fake.permissionCalls;
  main.advance(120s);
  EXPECT_EQ(fake.permissionCalls, calls);  // no loop left
}

TEST_F(NativeScreenCaptureSamplerTest, SkipsAskNothingAndReportNoFailure) {
  auto sampler = make();
  sampler->skipReason = [] { return std::optional<std::string>("automatic_quiet"); };
  EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");
  EXPECT_EQ(fake.permissionCalls, 0);
  EXPECT_EQ(skipped, std::vector<std::string>{"automatic_quiet"});

  sampler->skipReason = nullptr;
  auto skipping = []() -> kw::Task<std::shared_ptr<kw::NativeCapturedScreen>> {
    throw NativeCaptureSkipped("private_window");
    co_return nullptr;
  };
  EXPECT_EQ(run(sampler->sample(now(), 0.2, skipping)), "none");
  EXPECT_EQ(skipped.back(), "private_window");
  EXPECT_TRUE(failures.empty());
  EXPECT_FALSE(sampler->captureInFlight());
  EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");  // the epoch is free again
  EXPECT_EQ(sampler->captureCount(), 1);
}

TEST_F(NativeScreenCaptureSamplerTest, KeepAliveForAnActiveUserOnly) {
  struct Case {
    bool idle;
    std::chrono::milliseconds after;
    std::size_t facts;
  };
  for (const Case c : {Case{false, 300'000ms, 1}, Case{false, 300'001ms, 2}, Case{true, 3'600'000ms, 1}}) {
    auto sampler = make();
    idle = c.idle;
    screens = {screen("the same text")};
    EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");
    clock.advance(c.after);
    EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");
    std::size_t screenFacts = 0;
    for (const auto& fact : sampler->buffer().open()) screenFacts += fact.value().index() == 0;
    for (const auto& entry : sampler->buffer().pending())
      if (entry.batch) screenFacts += entry.batch->facts().size();
    for (const auto& texts : fake.batchTexts) screenFacts += texts.size();
    EXPECT_EQ(screenFacts, c.facts) << c.idle << " " << c.after.count();
    fake = FakeBackend{};
  }
}

TEST_F(NativeScreenCaptureSamplerTest, BackPressureStopsCapturesButNotUploads) {
  // Two batches sealed at suspensions whose content expired unsent: their
  // entries wait for a stop, and no new capture is taken meanwhile.
  auto sampler = make();
  screens = {screen("a"), screen("b", "ff00000000000000"), screen("c", "0f0f0f0f0f0f0f0f")};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");
    sampler->pauseForSuspension(now());
    sampler->finishShutdownAttempt(now());
    main.advance(300s);
  }
  ASSERT_EQ(sampler->buffer().pending().size(), 2u);
  EXPECT_EQ(sampler->buffer().factCount(), 0u);
  const int calls = fake.permissionCalls;
  const int hooks = recovered;
  EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");
  EXPECT_EQ(fake.permissionCalls, calls + 1);
  EXPECT_EQ(captures, 2);
  EXPECT_EQ(recovered, hooks);
  EXPECT_TRUE(fake.batchTexts.empty());
}

TEST_F(NativeScreenCaptureSamplerTest, StopDuringAStepEndsItSilently) {
  auto sampler = make();
  bool reached = false;
  auto slow = [&]() -> kw::Task<std::shared_ptr<kw::NativeCapturedScreen>> {
    reached = true;
    co_await kw::sleep(5s);
    co_return std::make_shared<kw::NativeCapturedScreen>(screen("late"));
  };
  auto handle = kw::spawn(main, sampler->sample(now(), 0.2, slow));
  main.runUntilIdle();
  ASSERT_TRUE(reached);
  EXPECT_TRUE(sampler->captureInFlight());
  sampler->stop();
  main.advance(5s);
  ASSERT_TRUE(handle.isDone());
  EXPECT_EQ(failureOf([&] { handle.get(); }), "cancelled");
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(sampler->buffer().factCount(), 0u);
  EXPECT_EQ(sampler->captureCount(), 0);
}

TEST_F(NativeScreenCaptureSamplerTest, ShutdownWaitsForTheStepInFlight) {
  auto sampler = make();
  auto slow = [&]() -> kw::Task<std::shared_ptr<kw::NativeCapturedScreen>> {
    co_await kw::sleep(2s);
    co_return std::make_shared<kw::NativeCapturedScreen>(screen("taken while closing"));
  };
  auto step = kw::spawn(main, sampler->sample(now(), 0.2, slow));
  main.runUntilIdle();
  auto shutdown = kw::spawn(main, sampler->prepareForShutdown(now()));
  main.advance(1990ms);
  EXPECT_FALSE(shutdown.isDone());
  EXPECT_TRUE(sampler->closing());
  EXPECT_EQ(failureOf([&] { sampler->start(30, 0.2, 15, "none", 3); }), "capture_shutdown_pending");
  main.advance(20ms);
  ASSERT_TRUE(step.isDone());
  ASSERT_TRUE(shutdown.isDone());
  EXPECT_EQ(failureOf([&] { shutdown.get(); }), "none");
  // The step's fact went out with the flush.
  ASSERT_EQ(fake.batchTexts.size(), 1u);
  EXPECT_EQ(fake.batchTexts[0], std::vector<std::string>{"taken while closing"});
  sampler->finishShutdownAttempt(now());
  EXPECT_FALSE(sampler->closing());
}

TEST_F(NativeScreenCaptureSamplerTest, RecoverySettlesResendsOrDrops) {
  // A batch the backend stored while its answer was lost, one it never got
  // while still held, and one it never got that is gone.
  auto sampler = make();
  screens = {screen("kept")};
  EXPECT_EQ(run(sampler->sample(now(), 0.2, {})), "none");
  fake.submitFailure = kw::BackendFailure("offline", std::nullopt, true);
  EXPECT_EQ(run(sampler->prepareForTransfer(now())), "offline");
  ASSERT_EQ(sampler->pendingOperationIDs().size(), 1u);
  EXPECT_EQ(journal().list("operationIds").size(), 1u);

  // Not a plain 404: stays.
  fake.submitFailure.reset();
  fake.receiptFailure = kw::BackendFailure("server_error", 500);
  EXPECT_EQ(run(sampler->recover()), "server_error");
  EXPECT_EQ(sampler->pendingOperationIDs().size(), 1u);
  // A 404 marked unknown: stays too.
  fake.receiptFailure = kw::BackendFailure("not_found", 404, true);
  EXPECT_EQ(run(sampler->recover()), "not_found");
  EXPECT_EQ(sampler->pendingOperationIDs().size(), 1u);
  // A plain 404 with the batch held: sent again under the same id.
  fake.receiptFailure.reset();
  EXPECT_EQ(run(sampler->recover()), "none");
  EXPECT_TRUE(sampler->pendingOperationIDs().empty());
  EXPECT_EQ(fake.batchTexts.size(), 1u);
  EXPECT_EQ(artifacts->records().size(), 0u);  // discarded by the failed transfer
  EXPECT_EQ(journal().list("operationIds").size(), 0u);

  // Journaled by an earlier run, stored by the backend: the receipt settles it.
  const std::string stored = fake.stored.begin()->first;
  writeFile(folder / "capture-operations.json",
            kw::writeJSON(kw::JSONValue::object({{"binding", binding().json()},
                                                 {"operationIds", kw::JSONValue::array({stored, kw::makeUUID()})}})));
  auto reopened = make();
  EXPECT_EQ(reopened->pendingOperationIDs().size(), 2u);
  const int submits = fake.submits;
  EXPECT_EQ(run(reopened->recover()), "none");
  EXPECT_TRUE(reopened->pendingOperationIDs().empty());
  EXPECT_EQ(fake.submits, submits);  // the unknown one had no batch: dropped, nothing posted
  ASSERT_TRUE(reopened->lastReceipt());
  EXPECT_EQ(reopened->lastReceipt()->operationId(), stored);
}

TEST_F(NativeScreenCaptureSamplerTest, JournalRules) {
  const std::string a = kw::makeUUID();
  struct Case {
    const char* why;
    kw::JSONValue document;
    const char* failure;
  };
  const kw::JSONValue good = binding().json();
  const Case cases[] = {
      {"three ids",
       kw::JSONValue::object({{"binding", good},
                              {"operationIds", kw::JSONValue::array({kw::makeUUID(), kw::makeUUID(), kw::makeUUID()})}}),
       "capture_journal_binding_mismatch"},
      {"duplicate", kw::JSONValue::object({{"binding", good}, {"operationIds", kw::JSONValue::array({a, a})}}),
       "capture_journal_binding_mismatch"},
      {"not a UUID", kw::JSONValue::object({{"binding", good}, {"operationIds", kw::JSONValue::array({"x"})}}),
       "capture_journal_binding_mismatch"},
      {"negative start",
       kw::JSONValue::object(
           {{"binding", good}, {"operationIds", kw::JSONValue::array({})}, {"firstRecordingStartedAt", -1}}),
       "capture_journal_binding_mismatch"},
      {"other binding",
       kw::JSONValue::object({{"binding", kw::BackendBinding::make("https://backend.example", "server", "account",
                                                                   "device", "gen-2")
                                              .json()},
                              {"operationIds", kw::JSONValue::array({})}}),
       "capture_journal_binding_mismatch"},
      {"no optional fields", kw::JSONValue::object({{"binding", good}, {"operationIds", kw::JSONValue::array({a})}}),
       "none"},
  };
  for (const Case& c : cases) {
    writeFile(folder / "capture-operations.json", kw::writeJSON(c.document));
    std::unique_ptr<NativeScreenCaptureSampler> made;
    EXPECT_EQ(failureOf([&] { made = make(); }), c.failure) << c.why;
    EXPECT_EQ(readFile(folder / "capture-operations.json"), kw::writeJSON(c.document)) << c.why;
    if (made) {
      EXPECT_FALSE(made->firstFlushCompleted());
      EXPECT_FALSE(made->firstRecordingStartedAt());
      made->start(30, 0.2, 15, "none", 3);
      EXPECT_EQ(journal().number("firstRecordingStartedAt", -1), static_cast<double>(now()));
      EXPECT_EQ(kw::testing::modeOf(folder / "capture-operations.json"), 0600u);
      made->stop();
    }
  }
}

TEST_F(NativeScreenCaptureSamplerTest, FirstWindowFlushesAMinuteAfterTheFirstStart) {
  auto sampler = make();
  sampler->start(300, 0.2, 15, "standard", 3);
  main.runUntilIdle();
  EXPECT_EQ(sampler->buffer().factCount(), 1u);
  EXPECT_TRUE(fake.batchTexts.empty());
  main.advance(59s);
  EXPECT_TRUE(fake.batchTexts.empty());
  main.advance(1s);
  EXPECT_EQ(fake.batchTexts.size(), 1u);
  EXPECT_TRUE(sampler->firstFlushCompleted());
  EXPECT_EQ(journal().flag("firstFlushCompleted", false), true);
  sampler->stop();
  EXPECT_FALSE(sampler->running());
}

TEST_F(NativeScreenCaptureSamplerTest, ForegroundSpansCarryTheRedactedTitle) {
  auto sampler = make();
  int front = 0;
  sampler->foregroundProbe = NativeScreenCaptureSampler::foregroundProbeFor(
      {"activity.foreground"}, [] { return true; },
      [&]() -> std::optional<kw::JSONValue> {
        return front == 0 ? kw::JSONValue::object({{"name", "Evince"}, {"id", "evince"}, {"title", "plan.pdf"}})
                          : kw::JSONValue::object({{"name", "XTerm"}, {"id", "xterm"}});
      });
  sampler->start(1800, 0.2, 15, "none", 3);
  main.runUntilIdle();
  main.advance(10s);
  front = 1;
  main.advance(5s);
  std::vector<kw::NativeForegroundFact> spans;
  for (const auto& fact : sampler->buffer().open()) {
    if (auto* span = std::get_if<kw::NativeForegroundFact>(&fact.value())) spans.push_back(*span);
  }
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].endedAt() - spans[0].startedAt(), 15'000);
  EXPECT_EQ(spans[0].identity(),
            kw::NativeForegroundFact::Identity(kw::NativeForegroundFact::Application{"Evince", "evince", "plan.pdf"}));

  // Without the capability no probe exists; undisclosed, the probe reads nothing.
  EXPECT_FALSE(NativeScreenCaptureSampler::foregroundProbeFor({}, [] { return true; }, [] {
    return std::optional<kw::JSONValue>(kw::JSONValue::object({}));
  }));
  int reads = 0;
  auto hidden = NativeScreenCaptureSampler::foregroundProbeFor({"activity.foreground"}, [] { return false; }, [&] {
    ++reads;
    return std::optional<kw::JSONValue>();
  });
  EXPECT_EQ(hidden(), std::nullopt);
  EXPECT_EQ(reads, 0);
  sampler->stop();
}

TEST_F(NativeScreenCaptureSamplerTest, IdleReadingsFeedTheBuffer) {
  auto sampler = make();
  sampler->observeIdle(now(), 1, false);  // not running: ignored
  sampler->start(1800, 0.2, 15, "none", 3);
  main.runUntilIdle();
  const std::size_t before = sampler->buffer().factCount();
  for (double bad : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) sampler->observeIdle(now(), bad, false);
  sampler->observeIdle(now(), 0, false);
  clock.advance(400s);
  sampler->observeIdle(now(), 400, false);
  clock.advance(1s);
  sampler->observeIdle(now(), 0, false);  // the input ends a stretch of 400 s
  EXPECT_EQ(sampler->buffer().factCount(), before + 1);
  sampler->stop();
}

}  // namespace
