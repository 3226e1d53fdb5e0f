#include "platform/fake/FakeNowPlayingSource.h"

#include <algorithm>

namespace kw::platform {

NowPlayingSource::ObserverId FakeNowPlayingSource::addObserver(const std::string& name, Observer observer) {
  std::lock_guard lock(mutex_);
  const ObserverId id = nextId_++;
  entries_.push_back({id, name, std::move(observer)});
  return id;
}

void FakeNowPlayingSource::removeObserver(ObserverId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void FakeNowPlayingSource::post(const std::string& name, const NowPlayingInfo& info) {
  std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    if (entry.name == name) entry.observer(name, info);
  }
}

std::vector<std::string> FakeNowPlayingSource::observedNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const Entry& entry : entries_) names.push_back(entry.name);
  return names;
}

}  // namespace kw::platform
