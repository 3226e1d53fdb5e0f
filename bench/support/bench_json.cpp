// JSON parse throughput: our reader (RapidJSON SAX into JSONValue) against
// RapidJSON's own DOM and, where installed, nlohmann-json and simdjson DOMs,
// on a document shaped like the ones the program reads (records of strings,
// numbers, flags and nested arrays).
#include <string>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include "support/json/JSON.h"

#ifdef KW_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef KW_BENCH_SIMDJSON
#include <simdjson.h>
#endif

namespace {

const std::string& sampleDocument() {
  static const std::string doc = [] {
    std::string s = "{\"schemaVersion\":1,\"items\":[";
    for (int i = 0; i < 2000; ++i) {
      if (i) s += ',';
      s += "{\"id\":\"matter-" + std::to_string(i) + "\",\"title\":\"整理 quarterly report 第" + std::to_string(i) +
           "版\",\"score\":" + std::to_string(i * 0.37) + ",\"count\":" + std::to_string(i) +
           ",\"done\":" + (i % 3 ? "true" : "false") + ",\"tags\":[\"work\",\"writing\",null],\"at\":1733059200.125}";
    }
    s += "]}";
    return s;
  }();
  return doc;
}

void BM_KelwickParse(benchmark::State& state) {
  auto& doc = sampleDocument();
  for (auto _ : state) benchmark::DoNotOptimize(kw::parseJSON(doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_KelwickParse);

void BM_KelwickParseStrict(benchmark::State& state) {
  auto& doc = sampleDocument();
  auto options = kw::JSONReadOptions::strict(127);
  for (auto _ : state) benchmark::DoNotOptimize(kw::parseJSON(doc, options));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_KelwickParseStrict);

void BM_KelwickWrite(benchmark::State& state) {
  auto value = kw::parseJSON(sampleDocument());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto s = kw::writeJSON(value);
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_KelwickWrite);

void BM_RapidJSONDom(benchmark::State& state) {
  auto& doc = sampleDocument();
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag>(doc.data(), doc.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_RapidJSONDom);

#ifdef KW_BENCH_NLOHMANN
void BM_NlohmannDom(benchmark::State& state) {
  auto& doc = sampleDocument();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_NlohmannDom);
#endif

#ifdef KW_BENCH_SIMDJSON
void BM_SimdjsonDom(benchmark::State& state) {
  auto& doc = sampleDocument();
  simdjson::dom::parser parser;
  simdjson::padded_string padded(doc);
  for (auto _ : state) {
    auto element = parser.parse(padded);
    benchmark::DoNotOptimize(element);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_SimdjsonDom);
#endif

}  // namespace
