#include "platform/linux/EspeakSystemVoice.h"

#include <espeak-ng/speak_lib.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace kw::platform {

namespace {

// What one espeak_Synth call gathers through the callback.
struct Render {
  int sampleRate = 0;
  SpokenAudio* out = nullptr;
};

// The render in progress; only the engine thread touches it.
Render* current = nullptr;

int gather(short* wav, int count, espeak_EVENT* events) {
  Render* render = current;
  if (!render) return 1;
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    VoiceEvent event;
    event.sample = static_cast<std::size_t>(e->audio_position) * static_cast<std::size_t>(render->sampleRate) / 1000;
    switch (e->type) {
      case espeakEVENT_WORD:
        event.kind = VoiceEvent::Kind::word;
        break;
      case espeakEVENT_PHONEME:
        event.kind = VoiceEvent::Kind::phoneme;
        event.phoneme.assign(e->id.string, strnlen(e->id.string, sizeof e->id.string));
        break;
      case espeakEVENT_SENTENCE:
        event.kind = VoiceEvent::Kind::sentence;
        break;
      case espeakEVENT_END:
        // The end of a clause is a pause, whatever phonemes surround it.
        event.kind = VoiceEvent::Kind::phoneme;
        event.phoneme = "_";
        break;
      default:
        continue;
    }
    render->out->events.push_back(std::move(event));
  }
  if (wav && count > 0) render->out->audio.samples.insert(render->out->audio.samples.end(), wav, wav + count);
  return 0;
}

// The one thread that talks to espeak-ng.
class Engine {
 public:
  static Engine& shared() {
    static Engine* engine = new Engine;  // never destroyed: the thread runs until exit
    return *engine;
  }

  SpokenAudio speak(const std::string& text, const std::string& voice) {
    auto job = std::make_shared<std::packaged_task<SpokenAudio()>>([this, text, voice] { return render(text, voice); });
    std::future<SpokenAudio> result = job->get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back([job] { (*job)(); });
    }
    ready_.notify_one();
    return result.get();
  }

 private:
  Engine() : thread_([this] { loop(); }) { thread_.detach(); }

  void loop() {
    // Synchronous output: the callback receives the samples instead of a
    // sound device; word and phoneme marks come with them.
    sampleRate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_PHONEME_EVENTS);
    if (sampleRate_ > 0) espeak_SetSynthCallback(gather);
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  SpokenAudio render(const std::string& text, const std::string& voice) {
    if (sampleRate_ <= 0) throw SystemVoiceError("the speech engine did not start");
    // Choosing a voice loads its dictionary (Mandarin's is megabytes), so
    // the engine keeps the last one while the same voice is asked for.
    if (voice != currentVoice_) {
      currentVoice_.clear();
      if (espeak_SetVoiceByName(voice.c_str()) != EE_OK && espeak_SetVoiceByName("en") != EE_OK) {
        throw SystemVoiceError("no voice installed");
      }
      currentVoice_ = voice;
    }
    SpokenAudio spoken;
    spoken.audio.sampleRate = sampleRate_;
    // Mandarin, the slowest per byte of UTF-8, takes about an eighth of a
    // second for each: reserving that spares a long segment's samples
    // their regrowth.
    spoken.audio.samples.reserve(text.size() * static_cast<std::size_t>(sampleRate_) / 8);
    Render render{sampleRate_, &spoken};
    current = &render;
    const espeak_ERROR status =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    current = nullptr;
    if (status != EE_OK) throw SystemVoiceError("the speech engine failed");
    // Synchronous output reports no end of message; the sound's end is one.
    spoken.events.push_back({VoiceEvent::Kind::end, spoken.audio.samples.size(), {}});
    return spoken;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  int sampleRate_ = 0;
  // Touched by the engine thread only.
  std::string currentVoice_;
  std::thread thread_;
};

}  // namespace

SpokenAudio EspeakSystemVoice::speak(const std::string& text, const std::string& voice) {
  return Engine::shared().speak(text, voice);
}

}  // namespace kw::platform
