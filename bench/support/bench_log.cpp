// Runtime log costs. What matters most is the calling thread: `write` takes
// the time, copies the record into a closure and queues it, and must never
// wait for file work. The queue-side benchmarks show what one record costs
// the log's worker (open, size check, write, close) and what a folded
// summary event costs.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "support/log/NativeRuntimeLog.h"

namespace {

class ScratchProfile {
 public:
  ScratchProfile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kw-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchProfile() {
    kw::NativeRuntimeLog::flush();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

kw::JSONValue::Object httpFields() {
  return {{"route", "chat.send"},
          {"method", "POST"},
          {"httpStatus", 200},
          {"durationMs", 41.5},
          {"requestId", "0F8FAD5B-D9CB-469F-A165-70867728950E"}};
}

// Latency of `write` on the calling thread. The worker drains in the
// background; every 512 records the timer pauses while the queue is flushed,
// so the backlog (and memory) stays bounded and the measure stays the
// caller's share only.
void BM_WriteCallerLatency(benchmark::State& state) {
  ScratchProfile profile;
  kw::NativeRuntimeLog log(profile.path(), "debug.log");
  const kw::JSONValue::Object fields = httpFields();
  std::int64_t n = 0;
  for (auto _ : state) {
    log.write("info", "http.completed", fields);
    if (++n % 512 == 0) {
      state.PauseTiming();
      kw::NativeRuntimeLog::flush();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteCallerLatency);

// A full append as the worker does it, write plus flush per record.
void BM_WriteAndFlush(benchmark::State& state) {
  ScratchProfile profile;
  kw::NativeRuntimeLog log(profile.path(), "debug.log");
  const kw::JSONValue::Object fields = httpFields();
  for (auto _ : state) {
    log.write("info", "http.completed", fields);
    kw::NativeRuntimeLog::flush();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteAndFlush);

// Fast reads folded into their minute summary: no file work per event.
void BM_FoldedSummaryAndFlush(benchmark::State& state) {
  ScratchProfile profile;
  kw::NativeRuntimeLog log(profile.path(), "debug.log");
  const kw::JSONValue::Object fields = {{"route", "matters.days"}, {"durationMs", 12.0}};
  for (auto _ : state) {
    log.write("info", "http.summary", fields);
    kw::NativeRuntimeLog::flush();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FoldedSummaryAndFlush);

}  // namespace
