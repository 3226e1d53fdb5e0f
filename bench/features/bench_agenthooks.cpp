// One accepted event of a coding agent on the main thread: the request's
// bytes parsed and admitted, the event taken by intake for an allowed
// workspace (session state saved, fact built, redacted, buffered in
// "pending.json", sent through an upload that answers at once and removed
// again, the workspace's count saved). The time reported is what the event
// holds the main thread: the parse plus every piece of work the main
// executor runs for it, not the waits for the hook files' writes, which are
// flushed to disk off the main thread. The counter "wall_us" gives the whole
// time until the event's answer. The bench runs once in the system's
// temporary folder and once in /dev/shm when there is one.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "features/agenthooks/AgentHookRequestParser.h"
#include "features/agenthooks/NativeAgentHookService.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"

namespace {

using namespace kw;

using Seconds = std::chrono::duration<double>;

// The main executor of the bench: a manual one whose every piece of work is
// timed, so that the main thread's share of an event can be told from the
// time it only waits for other threads.
class TimedExecutor final : public Executor {
 public:
  void post(Work work) override { inner.post(timed(std::move(work))); }
  TimerId postAt(Clock::TimePoint deadline, Work work) override {
    return inner.postAt(deadline, timed(std::move(work)));
  }
  void cancelTimer(TimerId timer) override { inner.cancelTimer(timer); }
  const Clock& clock() const override { return inner.clock(); }

  ManualExecutor inner;
  // Only the bench's thread runs the work, so no lock is needed.
  Seconds busy{0};

 private:
  Work timed(Work work) {
    return [this, work = std::move(work)] {
      const auto start = std::chrono::steady_clock::now();
      work();
      busy += std::chrono::steady_clock::now() - start;
    };
  }
};

template <class T>
T run(TimedExecutor& executor, Task<T> task) {
  auto handle = spawn(executor, std::move(task));
  executor.inner.runUntil([&] { return handle.isDone(); });
  return handle.get();
}

void acceptedEvent(benchmark::State& state, const std::filesystem::path& base) {
  if (!std::filesystem::is_directory(base)) {
    state.SkipWithError("no such folder");
    return;
  }
  std::string pattern = (base / "kw-bench-hooks-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const std::filesystem::path folder = pattern;
  std::filesystem::create_directories(folder / "resources" / "agent-hooks");
  {
    std::FILE* script = std::fopen((folder / "resources" / "agent-hooks" / "pet-brannock-agent-hook.js").c_str(), "w");
    std::fputs("// hook\n", script);
    std::fclose(script);
  }
  {
    TimedExecutor executor;
    NativeAgentHooks::Operations operations;
    operations.authorizeWorkspace = [](std::string rootPath, std::string) -> Task<std::optional<std::string>> {
      co_return rootPath;
    };
    operations.submit = [](NativeExternalAgentFact) -> Task<void> { co_return; };
    operations.submitWait = [](JSONValue) -> Task<void> { co_return; };
    const std::string token(48, 'k');
    NativeAgentHookService hooks(executor, executor.clock(), folder / "agent-hooks", token, std::move(operations),
                                 folder / "resources");
    run(executor, hooks.start());
    hooks.setEnabled(true);
    run(executor, hooks.setWorkspace("/home/me/project", "allowed"));
    std::int64_t at = 1'700'000'000'000;
    Seconds wall{0};
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      executor.busy = Seconds(0);
      const std::string body = R"({"cwd":"/home/me/project/src","source":"claude-code","eventType":"stop",)"
                               R"("sessionId":"5f1c2e7a-session","occurredAt":)" +
                               std::to_string(++at) +
                               R"(,"summaryText":"Refactored the request parser and added tests for split packets."})";
      const std::string request =
          "POST /agent-hooks/event HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      std::string buffer;
      const auto parsing = std::chrono::steady_clock::now();
      const auto step = AgentHookRequestParser::take(buffer, request, false, false);
      const auto& complete = std::get<AgentHookRequestParser::Request>(step);
      const auto admitted = AgentHookRequestParser::admit(complete, true, token);
      const Seconds parse = std::chrono::steady_clock::now() - parsing;
      const std::string word = run(executor, hooks.ingest(std::get<JSONValue>(admitted), token));
      if (word != "accepted") state.SkipWithError(word.c_str());
      benchmark::DoNotOptimize(word);
      state.SetIterationTime((parse + executor.busy).count());
      wall += std::chrono::steady_clock::now() - start;
    }
    state.counters["wall_us"] =
        benchmark::Counter(wall.count() * 1e6 / static_cast<double>(state.iterations()), benchmark::Counter::kDefaults);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

BENCHMARK_CAPTURE(acceptedEvent, temporary_folder, std::filesystem::temp_directory_path())
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(acceptedEvent, shared_memory, std::filesystem::path("/dev/shm"))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
