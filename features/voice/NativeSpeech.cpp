#include "features/voice/NativeSpeech.h"

#include <utility>

#include "backend/clientrules/TextRules.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/text/Text.h"

namespace kw {

NativeSpeech::NativeSpeech(kw::Executor& executor, Host host) : executor_(executor), host_(std::move(host)) {}

NativeSpeech::~NativeSpeech() {
  *alive_ = false;
  if (task_) task_.cancel();
}

bool NativeSpeech::speak(const std::string& text, const std::optional<std::string>& /*mood*/,
                         const std::optional<std::string>& /*asideIntent*/, bool preview,
                         const std::function<bool()>& beforeStart) {
  stop();
  if (host_.isQuiet && host_.isQuiet()) return false;
  if (text.empty()) return false;
  if (text.size() > maximumTextBytes) {
    if (host_.showError) {
      host_.showError(std::make_exception_ptr(kw::NativeError("speech_text_too_long", "speech_text_too_long")));
    }
    return false;
  }
  if (beforeStart && !beforeStart()) return false;

  kw::clientrules::text::SplitResult parts = kw::clientrules::text::split(text);
  ++generation_;
  previewGeneration_ = preview ? std::optional<std::int64_t>(generation_) : std::nullopt;
  lastPlaybackSource_ = "none";
  setTask(kw::spawn(executor_, play(std::move(parts.displayText), std::move(parts.asideText), preview, generation_)));
  return true;
}

void NativeSpeech::stop() {
  if (!task_) return;
  task_.cancel();
  setTask({});
  if (onStopped) onStopped();
}

void NativeSpeech::setTask(kw::TaskHandle<void> task) {
  const bool was = speaking();
  task_ = std::move(task);
  if (was != speaking() && onSpeakingChanged) onSpeakingChanged(speaking());
}

kw::Task<void> NativeSpeech::play(std::string display, std::string aside, bool preview, std::int64_t generation) {
  // A stopped or replaced speech wakes cancelled or out of date and reports
  // nothing; after the owner is gone it touches nothing.
  const std::shared_ptr<bool> alive = alive_;
  auto current = [&] { return *alive && generation_ == generation && task_; };
  if (!current()) co_return;
  try {
    if (onDisplayText) onDisplayText(display);
    for (const auto& [text, isAside] : {std::pair<const std::string&, bool>{display, false}, {aside, true}}) {
      if (text.empty()) continue;
      const double seconds = secondsPerScalar * static_cast<double>(kw::text::scalarCount(text));
      if (onDisplaySegment) onDisplaySegment(text, isAside, seconds);
      co_await kw::sleep(kw::durationFromSeconds(seconds));
      if (!current()) co_return;
    }
  } catch (const kw::CancellationError&) {
    co_return;
  }
  if (!current()) co_return;
  lastPlaybackSource_ = "silent";
  setTask({});
  if (onCompleted) onCompleted(preview);
}

}  // namespace kw
