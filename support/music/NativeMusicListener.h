#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/NowPlayingSource.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/SequenceChecker.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"
#include "support/music/NativeMusicPlayback.h"

namespace kw {

// Listens to the music players' now-playing notifications while enabled and
// emits `started` for each track that counts as listened to and `ended` when
// listening to it stops. Lives on one executor (the main one): the source's
// notifications are posted there, the one-second tick runs there, and `emit`
// is called there, in the order the events happen.
class NativeMusicListener {
 public:
  using Emit = std::function<void(const NativeMusicEvent& event)>;
  // Milliseconds since 1970.
  using Now = std::function<std::int64_t()>;

  // `now` defaults to the executor's wall clock, truncated to milliseconds.
  // The source and the executor must outlive the listener.
  NativeMusicListener(platform::NowPlayingSource& center, Executor& executor, Emit emit, Now now = {});
  // Stops listening without emitting anything.
  ~NativeMusicListener();
  NativeMusicListener(const NativeMusicListener&) = delete;
  NativeMusicListener& operator=(const NativeMusicListener&) = delete;

  bool isListening() const { return !observers_.empty(); }

  // On: observes both players' notifications and starts the one-second
  // tick. Off: drops them and emits `ended` when a track had been reported.
  // Asking for the state the listener is in does nothing.
  void setEnabled(bool enabled);

  // One notification; ignored while not listening.
  void receive(const std::string& name, const JSONValue::Object& info);

  const NativeMusicPlayback& playback() const { return playback_; }

 private:
  Task<void> tickEverySecond(LivenessToken current);
  void emitAll(const std::vector<NativeMusicEvent>& events);

  platform::NowPlayingSource& center_;
  Executor& executor_;
  Emit emit_;
  Now now_;
  std::vector<platform::NowPlayingSource::ObserverId> observers_;
  TaskHandle<void> timer_;
  NativeMusicPlayback playback_;
  // One generation per listening period: a notification posted in one period
  // and run after it ended is dropped.
  Liveness period_;
  SequenceChecker sequence_;
};

}  // namespace kw
