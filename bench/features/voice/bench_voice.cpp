// The system voice's cost for one reply segment: espeak-ng rendering a
// 200-character Chinese segment to PCM with its marks, then the lip
// envelope over it. The speech output waits this long before a reply is
// heard, so it must stay well under a tenth of a second on one core.
#include <benchmark/benchmark.h>

#include <string>

#include "features/voice/NativeLipLevel.h"
#include "platform/linux/EspeakSystemVoice.h"
#include "support/text/Text.h"

namespace {

std::string chineseSegment() {
  const std::string sentence = "今天的工作进展得很顺利，我们一起把计划里的事情一件一件做完吧。";
  std::string text;
  while (kw::text::characterCount(text) < 200) text += sentence;
  return std::string(kw::text::prefixCharacters(text, 200));
}

void BM_SystemVoiceSegment(benchmark::State& state) {
  kw::platform::EspeakSystemVoice voice;
  const std::string text = chineseSegment();
  voice.speak("预热", "cmn");  // the engine starts once per process
  double seconds = 0;
  for (auto _ : state) {
    const kw::platform::SpokenAudio spoken = voice.speak(text, "cmn");
    const std::vector<double> envelope = kw::NativeLipLevel::envelope(spoken.audio, spoken.events);
    benchmark::DoNotOptimize(envelope.data());
    seconds = spoken.audio.seconds();
  }
  state.counters["audio_s"] = seconds;
}
// The engine renders on its own thread: wall time is the cost.
BENCHMARK(BM_SystemVoiceSegment)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LipEnvelope(benchmark::State& state) {
  kw::platform::EspeakSystemVoice voice;
  const kw::platform::SpokenAudio spoken = voice.speak(chineseSegment(), "cmn");
  for (auto _ : state) {
    const std::vector<double> envelope = kw::NativeLipLevel::envelope(spoken.audio, spoken.events);
    benchmark::DoNotOptimize(envelope.data());
  }
}
BENCHMARK(BM_LipEnvelope)->Unit(benchmark::kMicrosecond);

}  // namespace
