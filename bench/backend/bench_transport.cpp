// The backend transport against the fake backend program on loopback: one
// small GET round trip, and one answer of just under 1 MiB read and
// decoded. "mainThreadUs" is the CPU time the awaiting executor's thread
// spent per request, from building the request to dropping the decoded
// answer (the goal is under 100 us for a small request); the wall time
// includes the server process and the HTTP I/O thread.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "backend/transport/BackendClient.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"

extern char** environ;

namespace {

using kw::JSONValue;

double threadCPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The fake backend as a process of its own, so that its work does not mix
// with the client's in the measurement.
class FakeBackendProcess {
 public:
  FakeBackendProcess() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string scenario = std::string(KW_FAKE_SCENARIOS) + "/basic.json";
    const char* argv[] = {KW_FAKE_BACKEND_PROGRAM, "--scenario", scenario.c_str(), nullptr};
    posix_spawn(&pid_, KW_FAKE_BACKEND_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') endpoint_ += c;
    ::close(out[0]);
  }
  ~FakeBackendProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& endpoint() const { return endpoint_; }

 private:
  pid_t pid_ = 0;
  std::string endpoint_;
};

template <class T>
T run(kw::ManualExecutor& executor, kw::Task<T> task) {
  auto handle = kw::spawn(executor, std::move(task));
  executor.runUntil([&] { return handle.isDone(); });
  return handle.get();
}

// Just under 1 MiB of ordinary records, the size of a large domain read.
JSONValue largeAnswer() {
  JSONValue::Array items;
  std::size_t size = 64;  // the envelope and the generation
  for (int i = 0;; ++i) {
    JSONValue item = JSONValue::object({{"id", "matter_" + std::to_string(i)},
                                        {"title", "A day at the desk, part " + std::to_string(i)},
                                        {"minutes", JSONValue(i % 90)},
                                        {"score", JSONValue(0.25 * (i % 7))},
                                        {"tags", JSONValue::array({"focus", "writing"})}});
    size += kw::writeJSON(item).size() + 1;
    if (size > kw::BackendClient::defaultAnswerCap) break;
    items.push_back(std::move(item));
  }
  return JSONValue::object({{"items", JSONValue(std::move(items))}});
}

void measure(benchmark::State& state, const std::string& route, const JSONValue& answer) {
  FakeBackendProcess backend;
  kw::ManualExecutor executor;
  auto admin = kw::HttpSession::make({}, std::chrono::seconds(12), std::chrono::seconds(15));
  kw::HttpRequest script;
  script.method = "POST";
  script.url = backend.endpoint() + "_fake/routes";
  script.body = kw::writeJSON(JSONValue::object(
      {{"route", route}, {"default", JSONValue::object({{"json", answer}, {"generation", "echo"}})}}));
  run(executor, kw::fetch(admin, script, 1 << 20));

  auto binding = kw::BackendBinding::make(backend.endpoint(), "srv_basic", "acct_basic", "dev_basic", "gen_basic_1");
  auto client = kw::BackendClient::make(binding, "tok_basic_8f3a2c91", nullptr, {}, "en", nullptr);
  // The caller takes the answer and drops it on the same thread, as a
  // domain read does once it has checked the fields it wants.
  auto read = [](std::shared_ptr<kw::BackendClient> c, std::string r) -> kw::Task<std::size_t> {
    auto call = c->application(r, {}, std::nullopt);
    JSONValue value = co_await call;
    co_return value.dictionary().size();
  };
  double cpu = 0;
  for (auto _ : state) {
    const double before = threadCPUSeconds();
    benchmark::DoNotOptimize(run(executor, read(client, route)));
    cpu += threadCPUSeconds() - before;
  }
  state.counters["mainThreadUs"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(state.iterations()));
}

void BM_SmallGetRoundTrip(benchmark::State& state) {
  measure(state, "v1/settings", JSONValue::object({{"theme", "dark"}, {"volume", 0.5}}));
}
BENCHMARK(BM_SmallGetRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_OneMiBAnswerReadAndDecoded(benchmark::State& state) {
  measure(state, "v1/activity/review", largeAnswer());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_OneMiBAnswerReadAndDecoded)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
