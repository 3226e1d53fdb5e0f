#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kw {

// The entity-tag cache of one client's reads: up to 16 answers keyed by
// the full URL text of the read (query included), evicted oldest-stored
// first. Nothing is persisted. Safe from any thread; the lock is held for
// single map and list operations only.
class BackendReadCache {
 public:
  static constexpr std::size_t capacity = 16;

  struct Entry {
    std::string etag;
    std::string body;
  };

  // 2 to 128 characters from U+0021 to U+007E, starting and ending with a
  // double quote: weak tags ("W/...") and tags with spaces never qualify.
  static bool valid(std::string_view etag) noexcept;

  // Keeps the answer under `key` as the newest entry when `etag` is valid,
  // else forgets `key`.
  void store(const std::string& key, const std::optional<std::string>& etag, const std::string& body);

  // A copy of the entry, so that a later eviction does not touch it.
  std::optional<Entry> lookup(const std::string& key) const;

  // The keys, oldest first.
  std::vector<std::string> order() const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> order_;
};

}  // namespace kw
