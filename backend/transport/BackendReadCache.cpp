#include "backend/transport/BackendReadCache.h"

#include <algorithm>

namespace kw {

bool BackendReadCache::valid(std::string_view etag) noexcept {
  if (etag.size() < 2 || etag.size() > 128) return false;
  if (etag.front() != '"' || etag.back() != '"') return false;
  return std::all_of(etag.begin(), etag.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

void BackendReadCache::store(const std::string& key, const std::optional<std::string>& etag, const std::string& body) {
  std::lock_guard lock(lock_);
  order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
  if (!etag || !valid(*etag)) {
    entries_.erase(key);
    return;
  }
  entries_.insert_or_assign(key, Entry{*etag, body});
  order_.push_back(key);
  while (order_.size() > capacity) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
}

std::optional<BackendReadCache::Entry> BackendReadCache::lookup(const std::string& key) const {
  std::lock_guard lock(lock_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> BackendReadCache::order() const {
  std::lock_guard lock(lock_);
  return {order_.begin(), order_.end()};
}

}  // namespace kw
