// Validation against parsing: the domain validators walk an answer that
// the transport has already parsed, so checking a document must cost less
// than reading it. The documents are the hand-written fixtures of the fake
// backend's domain scenario, grown to the sizes the backend sends: a week
// review near the 1 MiB answer cap and a full timeline page of 100 items
// with every optional member.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "backend/domainwire/ActivityAnswers.h"
#include "backend/domainwire/NativeReviewWire.h"
#include "support/json/JSON.h"

namespace {

using kw::JSONValue;

JSONValue fixture(const std::string& name) {
  static const JSONValue scenario = [] {
    std::ifstream in(KW_DOMAIN_SCENARIO, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the domain scenario");
    return kw::parseJSON(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }();
  for (const auto& [route, entry] : scenario.find("routes")->dictionary()) {
    for (const JSONValue& answer : entry.list("answers")) {
      if (answer.text("fixture", "") == name) return *answer.find("json");
    }
  }
  throw std::runtime_error("no fixture " + name);
}

JSONValue::Array& arrayAt(JSONValue& object, const char* key) {
  return *object.mutableObject()->at(key).mutableArray();
}

// Every day of both weeks gets a full day of hours and more matters with
// segments; then the week's own matters grow until one more would pass
// the cap.
const std::string& weekReview() {
  static const std::string text = [] {
    JSONValue review = fixture("review.week");
    for (const char* week : {"ledger", "previous"}) {
      for (JSONValue& day : arrayAt(review.mutableObject()->at(week), "days")) {
        JSONValue::Array& hours = arrayAt(day, "hours");
        const JSONValue hour = hours.front();
        hours.clear();
        for (int h = 4; h <= 27; ++h) {
          JSONValue copy = hour;
          copy.mutableObject()->at("hour") = JSONValue(h);
          arrayAt(copy, "matters").assign(3, arrayAt(copy, "matters").front());
          hours.push_back(std::move(copy));
        }
        JSONValue::Array& matters = arrayAt(day, "matters");
        JSONValue matter = matters.front();
        arrayAt(matter, "segments").assign(4, arrayAt(matter, "segments").front());
        matters.assign(5, matter);
      }
    }
    JSONValue::Array& matters = arrayAt(review, "matters");
    JSONValue matter = matters.front();
    arrayAt(matter, "checkpoints").assign(3, arrayAt(matter, "checkpoints").front());
    matters.clear();
    // Each added matter costs its own text and a comma.
    std::size_t size = kw::writeJSON(review).size();
    for (int i = 0;; ++i) {
      JSONValue copy = matter;
      copy.mutableObject()->at("id") = JSONValue("matter_" + std::to_string(i));
      size += kw::writeJSON(copy).size() + (i ? 1 : 0);
      if (size > 1048576) break;
      matters.push_back(std::move(copy));
    }
    std::string written = kw::writeJSON(review);
    if (written.size() > 1048576) throw std::logic_error("the review outgrew the answer cap");
    return written;
  }();
  return text;
}

const std::string& timelinePage() {
  static const std::string text = [] {
    JSONValue page = fixture("activityTimeline.full");
    JSONValue::Array& items = arrayAt(page, "items");
    const JSONValue item = items.front();
    items.clear();
    for (int i = 0; i < 100; ++i) {
      JSONValue copy = item;
      copy.mutableObject()->at("id") = JSONValue("item_" + std::to_string(i));
      items.push_back(std::move(copy));
    }
    return kw::writeJSON(page);
  }();
  return text;
}

void parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(kw::parseJSON(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

template <class Validate>
void validate(benchmark::State& state, const std::string& text, Validate check) {
  const JSONValue value = kw::parseJSON(text);
  check(value);  // a fixture that fails its validator measures nothing
  for (auto _ : state) {
    check(value);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ParseWeekReview(benchmark::State& state) { parse(state, weekReview()); }
BENCHMARK(BM_ParseWeekReview)->Unit(benchmark::kMillisecond);

void BM_ValidateWeekReview(benchmark::State& state) {
  validate(state, weekReview(), [](const JSONValue& v) { kw::NativeReviewWire::validate(v); });
}
BENCHMARK(BM_ValidateWeekReview)->Unit(benchmark::kMillisecond);

void BM_ParseTimelinePage(benchmark::State& state) { parse(state, timelinePage()); }
BENCHMARK(BM_ParseTimelinePage)->Unit(benchmark::kMicrosecond);

void BM_ValidateTimelinePage(benchmark::State& state) {
  validate(state, timelinePage(), [](const JSONValue& v) { kw::NativeDomainWire::activityTimeline(v); });
}
BENCHMARK(BM_ValidateTimelinePage)->Unit(benchmark::kMicrosecond);

}  // namespace
