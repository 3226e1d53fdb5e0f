// The sheets' pure rules at the sizes they meet: the snippet of a hit in a
// 12,000-unit message (the longest a message with its reference may be),
// with the keyword near the end, and the curve's points for the most days a
// relationship curve may hold.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/chatpage/NativeChatSearchModel.h"
#include "app/chatpage/NativeRelationshipCurve.h"
#include "support/json/JSONValue.h"

namespace kw {
namespace {

// 12,000 UTF-16 units of mixed text: Latin words, CJK and an emoji with a
// modifier now and then, the keyword at about nine tenths.
std::string longMessage() {
  std::string text;
  std::size_t units = 0;
  int piece = 0;
  while (units < 12000) {
    if (units > 10800 && units < 10820) {
      text += "Keyword";
      units += 7;
    } else if (piece % 7 == 6) {
      text += "👍🏽";
      units += 4;
    } else if (piece % 3 == 0) {
      text += "箱子还是到处都是";
      units += 8;
    } else {
      text += "boxes everywhere ";
      units += 17;
    }
    ++piece;
  }
  return text;
}

void BM_SearchSnippetOfALongMessage(benchmark::State& state) {
  const std::string text = longMessage();
  for (auto _ : state) benchmark::DoNotOptimize(nativeChatSearchSnippet(text, "keyWORD"));
}
BENCHMARK(BM_SearchSnippetOfALongMessage)->Unit(benchmark::kMicrosecond);

void BM_SearchSnippetWithoutAMatch(benchmark::State& state) {
  const std::string text = longMessage();
  for (auto _ : state) benchmark::DoNotOptimize(nativeChatSearchSnippet(text, "absent"));
}
BENCHMARK(BM_SearchSnippetWithoutAMatch)->Unit(benchmark::kMicrosecond);

void BM_CurvePointsOfAYear(benchmark::State& state) {
  // 366 days given newest first, each with a stage now and then.
  JSONValue::Array entries;
  for (int i = 365; i >= 0; --i) {
    const int month = 1 + (i / 31) % 12;
    const int dayOfMonth = 1 + i % 28;
    char day[32];
    std::snprintf(day, sizeof day, "2024-%02d-%02d", month, dayOfMonth);
    JSONValue::Array stages;
    if (i % 50 == 0) stages.push_back(JSONValue("familiar"));
    entries.push_back(JSONValue::object({{"day", JSONValue(day)},
                                         {"bond", JSONValue(30 + (i % 70) + 0.5)},
                                         {"crossedStages", JSONValue(std::move(stages))}}));
  }
  for (auto _ : state) benchmark::DoNotOptimize(nativeRelationshipCurvePoints(entries));
}
BENCHMARK(BM_CurvePointsOfAYear)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kw
