#include <benchmark/benchmark.h>

#include <string>

#include "backend/clientrules/ClientRules.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"

namespace {

// A reply of about 500 characters that mixes Chinese and English, with the
// markup a backend reply carries: an intent, an aside, markdown, a link, a
// list, emoji and line breaks.
std::string mixedReply() {
  std::string reply = "<intent>wave</intent>**你好！** Let's look at today's plan 😀\n\n";
  const char* lines[] = {
      "1. 先整理一下 inbox，回复 three urgent emails。\n",
      "2. Review the [design doc](https://example.com/doc) 然后写下反馈（不要太长）。\n",
      "3. 下午 3 点 meeting with the team — bring the Q3 numbers!\n",
      "<aside>其实我有点担心你今天太累了。</aside>\n",
      "Remember: `git push` before you leave… 晚上记得早点休息 ❤️\n\n",
  };
  while (kw::text::characterCount(reply) < 480)
    for (const char* l : lines) reply += l;
  return std::string(kw::text::prefixCharacters(reply, 500));
}

std::string textRequest(const char* rule, const std::string& text, const char* extra = "") {
  std::string out = std::string(R"({"rule":")") + rule + R"(","text":)";
  kw::appendJSONString(out, text);
  return out + extra + "}";
}

void BM_Speak(benchmark::State& state) {
  const std::string in = textRequest("speak", mixedReply());
  for (auto _ : state) benchmark::DoNotOptimize(kw::clientrules::textRules(in));
}
BENCHMARK(BM_Speak)->Unit(benchmark::kMicrosecond);

void BM_Split(benchmark::State& state) {
  const std::string in = textRequest("split", mixedReply());
  for (auto _ : state) benchmark::DoNotOptimize(kw::clientrules::textRules(in));
}
BENCHMARK(BM_Split)->Unit(benchmark::kMicrosecond);

void BM_Reveal(benchmark::State& state) {
  const std::string in = textRequest("reveal", mixedReply(), R"(,"progress":0.5)");
  for (auto _ : state) benchmark::DoNotOptimize(kw::clientrules::textRules(in));
}
BENCHMARK(BM_Reveal)->Unit(benchmark::kMicrosecond);

const char* kBinding =
    R"({"endpoint":"https://backend.test","serverId":"srv","accountId":"acct","deviceId":"dev","generation":"g1"})";

std::string chatInput(const std::string& state, const std::string& kind) {
  return std::string(R"({"state":)") + state + R"(,"binding":)" + kBinding + R"(,"invocation":3,"event":{"binding":)" +
         kBinding + R"(,"invocation":3,)" + kind + "}}";
}

// One chat turn from the user's message to the final receipt: send, journal
// saved, receipt, journal saved; each step fed the state the one before gave.
void BM_ChatStepRoundTrip(benchmark::State& state) {
  const std::string op =
      std::string(R"({"binding":)") + kBinding + R"(,"operationId":"op-1","text":"今天的计划是什么？"})";
  const std::string receipt =
      R"({"operationId":"op-1","generation":"g1","status":"completed","result":{"reply":"好的，我们先看 inbox。","tokens":42}})";
  const std::string record = R"({"kind":"receipt","receipt":)" + receipt + "}";
  const std::string events[] = {
      std::string(R"("type":"send","operation":)") + op,
      R"("type":"journal","operationId":"op-1","record":{"kind":"pending"},"outcome":"saved")",
      std::string(R"("type":"receipt","operationId":"op-1","receipt":)") + receipt,
      std::string(R"("type":"journal","operationId":"op-1","record":)") + record + R"(,"outcome":"saved")",
  };
  const std::string empty = R"({"entries":[],"active":null,"checked":[]})";
  for (auto _ : state) {
    std::string st = empty;
    for (const auto& e : events) {
      std::string out = kw::clientrules::chatStep(chatInput(st, e));
      st = out.substr(9, out.find(R"(,"commands":)") - 9);
    }
    if (st.find(R"("phase":"terminal")") == std::string::npos) {
      state.SkipWithError("the turn did not finish");
      break;
    }
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_ChatStepRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
