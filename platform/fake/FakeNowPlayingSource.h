#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/NowPlayingSource.h"

namespace kw::platform {

// A now-playing source that a test drives: post() calls the observers of the
// name at once, on the posting thread, as the real source does on its own.
class FakeNowPlayingSource final : public NowPlayingSource {
 public:
  ObserverId addObserver(const std::string& name, Observer observer) override;
  void removeObserver(ObserverId id) override;

  // Delivers one notification to the observers of `name`.
  void post(const std::string& name, const NowPlayingInfo& info);

  // The names observed now, one entry per observer, in registration order.
  std::vector<std::string> observedNames() const;

 private:
  struct Entry {
    ObserverId id;
    std::string name;
    Observer observer;
  };
  // Held while observers run, so that removal waits for a call in progress.
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  ObserverId nextId_ = 1;
};

}  // namespace kw::platform
