// The main thread's cost of one poll step of the ambient-delivery player
// over a full journal: 20 records and 4,096 skipped candidate ids. The step
// fetches a page of 20 deliveries (filtered against the skipped ids),
// chooses the attention prompt, claims the playback delivery its journal
// already holds, rewrites the journal (about 170 KB, synced to disk) and
// starts the playback, which then waits for the application. The closures
// answer in process at once, so the whole step is main-thread work; each
// iteration starts from the same journal file, set up outside the timing.
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "features/deliveries/NativeAmbientDeliveryPlayer.h"
#include "support/async/ManualExecutor.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Spawn.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using kw::BackendDelivery;
using kw::NativeAmbientDeliveryJournal;
using kw::NativeAmbientDeliveryRecord;

BackendDelivery delivery(const std::string& candidate, const std::string& stage) {
  BackendDelivery made;
  made.candidateId = candidate;
  made.deliveryId = "del-" + candidate;
  made.generation = "gen-1";
  made.kind = "proactive";
  made.mode = "check_in";
  made.stage = stage;
  made.claimRequired = stage == "playback";
  if (stage == "playback") made.text = "Still at it?";
  return made;
}

kw::Task<std::vector<BackendDelivery>> fetchPage(const std::vector<BackendDelivery>* page) { co_return *page; }
kw::Task<kw::BackendDeliveryClaim> grant(std::int64_t leaseUntil) { co_return kw::BackendDeliveryClaim{"claim-1", leaseUntil}; }
kw::Task<std::string> answer(std::string state) { co_return state; }
kw::Task<void> nothing() { co_return; }
kw::Task<kw::JSONValue> comment() { co_return kw::JSONValue::object({{"status", "completed"}}); }
// The application's playback, which waits for its line until it is cut.
kw::Task<std::string> hold() {
  auto box = std::make_shared<kw::NativeAsyncResult<std::string>>();
  auto waiting = box->wait([] { return kw::NativeAsyncResult<std::string>::Outcome(std::string("cancelled")); });
  co_return co_await waiting;
}

void PollStepOverAFullJournal(benchmark::State& state) {
  kw::testing::TemporaryFolder folder;
  kw::ManualExecutor executor;
  const kw::BackendBinding binding =
      kw::BackendBinding::make("https://backend.example", "srv", "acct", "dev", "gen-1");
  const std::filesystem::path directory = folder.path() / "ambient";

  // 19 playbacks of earlier pages that owe nothing yet, and the one this
  // step claims.
  NativeAmbientDeliveryJournal journal;
  for (int i = 0; i < 20; ++i) {
    NativeAmbientDeliveryRecord record;
    record.candidateId = i == 0 ? "cand-play" : "cand-old-" + std::to_string(i);
    record.deliveryId = "del-" + record.candidateId;
    record.stage = "playback";
    record.operationId = kw::makeLowerCaseUUID();
    record.claimOperationId = kw::makeLowerCaseUUID();
    record.started = false;
    journal.records.push_back(record);
  }
  for (int i = 0; i < 4096; ++i) journal.quietSkipped.insert(kw::makeLowerCaseUUID());
  journal.save(directory / NativeAmbientDeliveryJournal::fileName, binding);
  const std::string bytes = journal.encode(binding);

  std::vector<BackendDelivery> page;
  page.push_back(delivery("cand-attention", "attention"));
  page.push_back(delivery("cand-play", "playback"));
  for (int i = 0; i < 18; ++i) page.push_back(delivery(*std::next(journal.quietSkipped.begin(), i * 200), "playback"));

  const std::int64_t leaseUntil =
      std::chrono::duration_cast<std::chrono::milliseconds>(executor.clock().wallNow().time_since_epoch()).count() +
      60'000;
  kw::NativeAmbientDelivery::Operations operations;
  operations.fetch = [&page] { return fetchPage(&page); };
  operations.acknowledge = [](std::string, std::string, std::string, std::string, std::optional<std::string>) {
    return answer("accepted");
  };
  operations.claim = [leaseUntil](std::string, std::string) { return grant(leaseUntil); };
  operations.release = [](std::string, std::string, std::string) { return nothing(); };
  operations.cancel = [](std::string, std::string) { return nothing(); };
  operations.play = [](BackendDelivery, std::function<bool()>) { return hold(); };
  operations.comment = [](std::string, std::optional<std::string>) { return comment(); };
  operations.suppress = [] { return false; };
  operations.canPresent = [](const BackendDelivery&) { return true; };

  std::size_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kw::atomicWrite(directory / NativeAmbientDeliveryJournal::fileName, bytes);
    auto player = std::make_shared<kw::NativeAmbientDeliveryPlayer>(executor, binding, directory, operations);
    state.ResumeTiming();

    auto step = kw::spawn(executor, player->poll(true));
    executor.runUntil([&] { return step.isDone(); });

    state.PauseTiming();
    step.get();
    if (!player->playing()) {
      state.SkipWithError("the step did not start the playback");
      break;
    }
    written = std::filesystem::file_size(directory / NativeAmbientDeliveryJournal::fileName);
    player->stop();
    executor.runUntilIdle();
    player.reset();
    state.ResumeTiming();
  }
  state.counters["journal_bytes"] = static_cast<double>(written);
}
BENCHMARK(PollStepOverAFullJournal)->Unit(benchmark::kMillisecond);

// The step's two shares of the rewrite: encoding the full journal, and
// putting it in place through the synced temporary and the rename.
NativeAmbientDeliveryJournal fullJournal() {
  NativeAmbientDeliveryJournal journal;
  for (int i = 0; i < 20; ++i) {
    NativeAmbientDeliveryRecord record;
    record.candidateId = "cand-" + std::to_string(i);
    record.deliveryId = "del-" + record.candidateId;
    record.stage = "playback";
    record.operationId = kw::makeLowerCaseUUID();
    journal.records.push_back(record);
  }
  for (int i = 0; i < 4096; ++i) journal.quietSkipped.insert(kw::makeLowerCaseUUID());
  return journal;
}

void FullJournalEncode(benchmark::State& state) {
  const NativeAmbientDeliveryJournal journal = fullJournal();
  const kw::BackendBinding binding = kw::BackendBinding::make("https://backend.example", "srv", "acct", "dev", "gen-1");
  for (auto _ : state) benchmark::DoNotOptimize(journal.encode(binding));
}
BENCHMARK(FullJournalEncode)->Unit(benchmark::kMicrosecond);

void FullJournalSave(benchmark::State& state) {
  kw::testing::TemporaryFolder folder;
  const NativeAmbientDeliveryJournal journal = fullJournal();
  const kw::BackendBinding binding = kw::BackendBinding::make("https://backend.example", "srv", "acct", "dev", "gen-1");
  for (auto _ : state) journal.save(folder.path() / "ambient" / NativeAmbientDeliveryJournal::fileName, binding);
}
BENCHMARK(FullJournalSave)->Unit(benchmark::kMillisecond);

}  // namespace
