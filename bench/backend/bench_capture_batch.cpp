// Measuring a capture batch: the sensing buffer asks for the body's byte
// count after every fact it appends, so a full batch is measured up to a
// hundred times while it fills. The batch here is the worst it gets: 100
// screen facts of several-line recognised text, its body exactly at the
// 512 KiB cap.
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "backend/session/ScreenCaptureBatch.h"

namespace {

using kw::RedactedScreenFact;
using kw::ScreenCaptureBatch;

const std::string kGeneration = "gen_2026_03_01";

// About 4.3 KB of screen text with line breaks, tabs and a few non-ASCII
// characters, `extra` bytes longer.
std::string screenText(int index, std::size_t extra) {
  std::string text;
  const std::string line =
      "\tInvoice 2026-03 \xE2\x80\x94 total 1.234,50 \xE2\x82\xAC \"paid\" / r\xC3\xA9sum\xC3\xA9 draft\n";
  while (text.size() < 4300) text += line;
  text += "window " + std::to_string(index) + "\n";
  text.append(extra, 'x');
  return text;
}

ScreenCaptureBatch batch(std::size_t lastExtra) {
  std::vector<RedactedScreenFact> facts;
  for (int i = 0; i < 100; ++i) {
    facts.push_back(RedactedScreenFact::make("fact_" + std::to_string(i), 1772352000000 + i * 1000,
                                             screenText(i, i == 99 ? lastExtra : 0), std::nullopt,
                                             "9f86d081884c7d659a2feaa0c55ad015", 12));
  }
  return ScreenCaptureBatch::make("op_bench", "device_main", 1772352000000, 1772352099000, facts);
}

ScreenCaptureBatch batchAtCap() {
  std::size_t base = batch(0).requestByteCount(kGeneration);
  ScreenCaptureBatch full = batch(ScreenCaptureBatch::bodyCap - base);
  if (full.requestByteCount(kGeneration) != ScreenCaptureBatch::bodyCap) throw std::runtime_error("not at the cap");
  return full;
}

void BM_RequestByteCountAtCap(benchmark::State& state) {
  const ScreenCaptureBatch full = batchAtCap();
  for (auto _ : state) benchmark::DoNotOptimize(full.requestByteCount(kGeneration));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(ScreenCaptureBatch::bodyCap));
}
BENCHMARK(BM_RequestByteCountAtCap)->Unit(benchmark::kMillisecond);

}  // namespace
