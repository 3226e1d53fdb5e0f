#include "support/music/NativeMusicListener.h"

#include <chrono>

#include "support/async/Sleep.h"

namespace kw {

NativeMusicListener::NativeMusicListener(platform::NowPlayingSource& center, Executor& executor, Emit emit, Now now)
    : center_(center), executor_(executor), emit_(std::move(emit)), now_(std::move(now)) {
  if (!now_) {
    now_ = [&clock = executor_.clock()] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
    };
  }
}

NativeMusicListener::~NativeMusicListener() {
  for (auto id : observers_) center_.removeObserver(id);
  if (timer_) timer_.cancel();
}

void NativeMusicListener::setEnabled(bool enabled) {
  KW_CHECK_SEQUENCE(sequence_);
  if (enabled == isListening()) return;
  if (enabled) {
    for (const auto& source : NativeMusicPlayback::sources) {
      // Called on the source's thread: only hands the notification over.
      auto observer = [this, current = period_.token()](const std::string& name, const platform::NowPlayingInfo& info) {
        JSONValue::Object payload;
        for (const auto& [key, value] : info) payload.emplace(key, value);
        executor_.post([this, current, name, payload = std::move(payload)] {
          if (current) receive(name, payload);
        });
      };
      observers_.push_back(center_.addObserver(std::string(source.notification), std::move(observer)));
    }
    timer_ = spawn(executor_, tickEverySecond(period_.token()));
    return;
  }
  for (auto id : observers_) center_.removeObserver(id);
  observers_.clear();
  timer_.cancel();
  timer_ = {};
  period_.invalidate();
  emitAll(playback_.stop());
}

void NativeMusicListener::receive(const std::string& name, const JSONValue::Object& info) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!isListening()) return;
  emitAll(playback_.receive(name, info, now_()));
}

Task<void> NativeMusicListener::tickEverySecond(LivenessToken current) {
  for (;;) {
    // Cancelled when listening stops or the listener goes. A tick already on
    // its way when that happens still resumes here: the token tells it that
    // the period it belongs to is over.
    co_await sleep(std::chrono::seconds(1));
    if (!current) co_return;
    emitAll(playback_.tick(now_()));
  }
}

void NativeMusicListener::emitAll(const std::vector<NativeMusicEvent>& events) {
  for (const NativeMusicEvent& event : events) emit_(event);
}

}  // namespace kw
