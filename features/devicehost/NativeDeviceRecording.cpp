// The device host's push-to-talk cycle: recording from the microphone into
// a WAV file in the bound profile, transcribing it, handing the text to the
// chat and deleting the files.
#include <system_error>

#include "features/devicehost/NativeDevices.h"
#include "features/voice/NativeSystemTranscriber.h"
#include "features/voice/NativeWhisperTranscription.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/OnWorker.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/files/CheckedFile.h"
#include "support/localization/Localization.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

// The recorder's own limit: a longer press ends as if the key was released.
constexpr auto kRecordingLimit = 120s;
// Two minutes of 16 kHz mono 16-bit sound and its header, with room.
constexpr std::size_t kRecordingReadLimit = 64u << 20;

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::filesystem::path textCompanion(const std::filesystem::path& wav) {
  std::filesystem::path text = wav;
  text += ".txt";
  return text;
}

JSONValue textAnswer(const std::string& text) { return JSONValue::object({{"text", text}}); }

bool hasText(const JSONValue& settings, const char* key) {
  const JSONValue* value = settings.find(key);
  return value != nullptr && value->isString() && !value->string()->empty();
}

struct OpenedRecorder {
  std::shared_ptr<platform::AudioRecorder> recorder;
  bool started = false;
};

}  // namespace

void NativeDevices::setRecordingFlag(bool recording) {
  if (store_.setRecording) store_.setRecording(recording);
}

void NativeDevices::changed(const std::function<void(bool)>& hook, bool value) {
  if (hook) hook(value);
}

Task<void> NativeDevices::startRecording(std::string role) {
  if (role != "pet" && role != "workspace") throw NativeError("chat-surface-unavailable");
  co_await checkCancellation();
  if (stopped_) throw CancellationError();
  // A press while the last one still records or transcribes is no error.
  if (recordingURL_ || transcriptionTask_) co_return;
  const std::int64_t generation = ++transcriptionGeneration_;
  std::shared_ptr<bool> alive = alive_;
  // After every wait: a stop, a cancel or a newer start that came in
  // meanwhile ends this start.
  auto superseded = [&] { return !*alive || stopped_ || transcriptionGeneration_ != generation; };
  co_await checkCancellation();
  if (superseded()) throw CancellationError();

  platform::Permissions* permissions = platform_.permissions;
  std::string state = permissions ? permissions->state("microphone") : "granted";
  if (state == "not-determined") {
    auto answer = std::make_shared<NativeAsyncResult<bool>>();
    permissions->requestAccess("microphone", [answer] { answer->finish(true); });
    co_await answer->wait();
    co_await checkCancellation();
    if (superseded()) throw CancellationError();
    state = permissions->state("microphone");
  }
  if (state != "granted") throw NativeError(L("语音输入需要麦克风权限。"));

  if (onVoiceStop) onVoiceStop();
  if (!store_.requireBusinessProfile) throw NativeError("engine-profile-not-ready");
  const std::filesystem::path folder = store_.requireBusinessProfile();
  if (!platform_.audio) throw NativeError(L("麦克风录音未能启动。"));
  const std::filesystem::path url = folder / ("voice-" + makeUUID() + ".wav");

  // Connecting to the sound server may take a moment: not on this thread.
  platform::AudioInput* audio = platform_.audio;
  auto opening = onWorker(
      [audio, url] {
        std::shared_ptr<platform::AudioRecorder> recorder = audio->recorder(url);
        return OpenedRecorder{recorder, false};
      },
      worker_);
  OpenedRecorder opened = co_await opening;
  std::shared_ptr<platform::AudioRecorder> recorder = opened.recorder;
  // The recorder reports a broken stream from its own thread; the end
  // takes the same road as the time limit.
  Executor& mainExecutor = main_;
  const platform::AudioRecorder* reported = recorder.get();
  recorder->onEnded = [this, alive, reported, &mainExecutor] {
    mainExecutor.post([this, alive, reported] {
      if (*alive) recorderDidFinish(reported);
    });
  };
  auto starting = onWorker([recorder] { return recorder->start(); }, worker_);
  bool started = false;
  std::exception_ptr failure;
  try {
    started = co_await starting;
    co_await checkCancellation();
    if (superseded()) throw CancellationError();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure || !started) {
    recorder->onEnded = nullptr;
    recorder->stop();
    removeQuietly(url);
    if (failure) std::rethrow_exception(failure);
    throw NativeError(L("麦克风录音未能启动。"));
  }

  recordingSurfaceRole_ = role;
  recordingURL_ = url;
  recorder_ = recorder;
  setRecordingFlag(true);
  changed(onRecordingChanged, true);
  recordingLimit_ = spawn(main_, recordingLimit(recorder, alive));
}

Task<void> NativeDevices::recordingLimit(std::shared_ptr<platform::AudioRecorder> recorder,
                                         std::shared_ptr<bool> alive) {
  co_await sleep(kRecordingLimit);
  if (*alive) recorderDidFinish(recorder.get());
}

void NativeDevices::recorderDidFinish(const platform::AudioRecorder* recorder) {
  spawn(main_, recorderEnded(recorder, alive_));
}

Task<void> NativeDevices::recorderEnded(const platform::AudioRecorder* recorder, std::shared_ptr<bool> alive) {
  // A stop the host made itself has let go of the recorder already.
  if (!*alive || recorder_.get() != recorder || recorder == nullptr) co_return;
  try {
    auto stop = invoke("voice.record.stop", {});
    co_await stop;
  } catch (const CancellationError&) {
  } catch (...) {
    if (*alive && store_.showError) store_.showError(std::current_exception(), "audio_recorder_did_finish_recording");
  }
}

Task<JSONValue> NativeDevices::finishRecording() {
  if (!recordingURL_) {
    // Ends a start that still waits for the microphone permission.
    if (!transcriptionTask_) ++transcriptionGeneration_;
    co_return JSONValue();
  }
  const std::int64_t generation = ++transcriptionGeneration_;
  const std::string role = recordingSurfaceRole_;
  const std::filesystem::path url = *std::exchange(recordingURL_, std::nullopt);
  std::shared_ptr<platform::AudioRecorder> recorder = std::exchange(recorder_, nullptr);
  if (recordingLimit_) std::exchange(recordingLimit_, {}).cancel();
  if (recorder) {
    recorder->onEnded = nullptr;
    recorder->stop();
  }
  setRecordingFlag(false);
  changed(onRecordingChanged, false);
  changed(onTranscribingChanged, true);

  std::shared_ptr<bool> alive = alive_;
  JSONValue answer;
  std::exception_ptr failure;
  try {
    // The file is whole once the recorder has written its last samples and
    // its header's sizes; then it must be readable.
    auto reading = onWorker(
        [recorder, url] {
          if (recorder) recorder->finish();
          std::error_code error;
          if (!readCheckedFile(url, kRecordingReadLimit, error)) throw std::system_error(error, "voice recording");
          return true;
        },
        worker_);
    co_await reading;
    if (!*alive || transcriptionGeneration_ != generation) throw CancellationError();

    TaskHandle<JSONValue> transcription = spawn(main_, transcribe(url));
    transcriptionTask_ = transcription;
    std::exception_ptr transcriptionFailure;
    JSONValue result;
    try {
      result = co_await transcription.join();
    } catch (const CancellationError&) {
      // The caller went away: the transcription goes with it.
      transcription.cancel();
      transcriptionFailure = std::current_exception();
    } catch (...) {
      transcriptionFailure = std::current_exception();
    }
    if (!*alive || transcriptionGeneration_ != generation) throw CancellationError();
    if (transcriptionFailure) std::rethrow_exception(transcriptionFailure);

    const JSONValue* said = result.find("text");
    const std::string spoken(said != nullptr && said->isString() ? text::trimWhitespacesAndNewlines(*said->string())
                                                                 : "");
    if (spoken.empty()) throw NativeError(L("没有识别到语音，请再试一次。"));
    if (store_.sendChat) {
      auto send = store_.sendChat(spoken, role);
      const bool sent = co_await send;
      if (!sent && store_.preserveVoiceDraft) store_.preserveVoiceDraft(spoken, role);
    } else if (store_.preserveVoiceDraft) {
      store_.preserveVoiceDraft(spoken, role);
    }
    answer = textAnswer(spoken);
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever ended the stop, a cycle still current leaves no transcription
  // behind: a stale one would turn every later press away.
  if (*alive && transcriptionGeneration_ == generation) {
    transcriptionTask_ = {};
    changed(onTranscribingChanged, false);
  }
  removeQuietly(url);
  removeQuietly(textCompanion(url));
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

Task<JSONValue> NativeDevices::transcribe(std::filesystem::path url) {
  const JSONValue settings = store_.settings ? store_.settings() : JSONValue(JSONValue::Object{});
  std::optional<NativeHelperCommand> bundled = store_.transcriptionHelper ? store_.transcriptionHelper() : std::nullopt;
  if (!bundled && !hasText(settings, "localWhisperBinaryPath")) {
    auto system = platform_.transcribers.system;
    if (!system) {
      system = [](std::filesystem::path audio, std::string language) -> Task<std::string> {
        NativeSystemTranscriber transcriber;
        auto recognizing = transcriber.transcribe(std::move(audio), std::move(language));
        co_return co_await recognizing;
      };
    }
    auto recognizing = system(url, NativeLocalization::language());
    const std::string text = co_await recognizing;
    co_return textAnswer(text);
  }
  const std::optional<std::filesystem::path> guardian = store_.guardian ? store_.guardian() : std::nullopt;
  if (!guardian) throw NativeError("transcription_helper_unavailable");
  if (!store_.requireBusinessProfile) throw NativeError("engine-profile-not-ready");
  const std::filesystem::path folder = store_.requireBusinessProfile();
  std::string text;
  if (platform_.transcribers.whisper) {
    auto whisper = platform_.transcribers.whisper(url, settings, bundled, guardian->string(), folder);
    text = co_await whisper;
  } else {
    // The whisper runner polls its guardian on the executor it runs on:
    // the worker pool, never this one.
    TaskHandle<std::string> run =
        spawn(worker_, NativeWhisperTranscription::transcribe(url, settings, bundled, guardian->string(), folder));
    try {
      text = co_await run.join();
    } catch (const CancellationError&) {
      run.cancel();
      throw;
    }
  }
  co_return textAnswer(text);
}

void NativeDevices::cancelRecording() {
  const std::optional<std::filesystem::path> url = std::exchange(recordingURL_, std::nullopt);
  if (std::shared_ptr<platform::AudioRecorder> recorder = std::exchange(recorder_, nullptr)) {
    recorder->onEnded = nullptr;
    recorder->stop();
  }
  if (recordingLimit_) std::exchange(recordingLimit_, {}).cancel();
  ++transcriptionGeneration_;
  if (transcriptionTask_) std::exchange(transcriptionTask_, {}).cancel();
  setRecordingFlag(false);
  changed(onRecordingChanged, false);
  changed(onTranscribingChanged, false);
  if (url) removeQuietly(*url);
}

Task<JSONValue> NativeDevices::cancelRecordingCall() {
  TaskHandle<JSONValue> running = transcriptionTask_;
  cancelRecording();
  if (running) {
    // Answers once the transcription has ended, however it ended.
    try {
      co_await running.join();
    } catch (...) {
    }
  }
  co_return JSONValue(true);
}

}  // namespace kw
