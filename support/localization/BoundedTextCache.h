#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kw {

// A thread-safe text cache bounded by entry count and total cost. When an
// insertion would pass either limit, the least recently used entries go
// first. An entry costlier than the whole limit is not kept at all.
class BoundedTextCache {
 public:
  BoundedTextCache(std::size_t countLimit, std::size_t totalCostLimit);
  BoundedTextCache(const BoundedTextCache&) = delete;
  BoundedTextCache& operator=(const BoundedTextCache&) = delete;

  std::optional<std::string> find(std::string_view key);
  void insert(std::string key, std::string value, std::size_t cost);
  void clear();

  std::size_t count() const;
  std::size_t totalCost() const;

 private:
  struct Entry {
    std::string key;
    std::string value;
    std::size_t cost;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
  };
  using Order = std::list<Entry>;  // most recently used first

  void evictOne();

  const std::size_t countLimit_;
  const std::size_t totalCostLimit_;
  mutable std::mutex mutex_;
  Order order_;
  // Keys view the strings held in `order_`, whose nodes never move.
  std::unordered_map<std::string_view, Order::iterator, KeyHash, std::equal_to<>> index_;
  std::size_t totalCost_ = 0;
};

}  // namespace kw
