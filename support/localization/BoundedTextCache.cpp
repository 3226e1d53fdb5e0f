#include "support/localization/BoundedTextCache.h"

namespace kw {

BoundedTextCache::BoundedTextCache(std::size_t countLimit, std::size_t totalCostLimit)
    : countLimit_(countLimit), totalCostLimit_(totalCostLimit) {}

std::optional<std::string> BoundedTextCache::find(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, found->second);
  return found->second->value;
}

void BoundedTextCache::insert(std::string key, std::string value, std::size_t cost) {
  std::lock_guard lock(mutex_);
  if (auto found = index_.find(key); found != index_.end()) {
    // Drop the index entry first: its key views the string in the list node.
    auto node = found->second;
    index_.erase(found);
    totalCost_ -= node->cost;
    order_.erase(node);
  }
  if (cost > totalCostLimit_ || countLimit_ == 0) return;
  while (!order_.empty() && (order_.size() + 1 > countLimit_ || totalCost_ + cost > totalCostLimit_)) evictOne();
  order_.push_front(Entry{std::move(key), std::move(value), cost});
  index_.emplace(order_.front().key, order_.begin());
  totalCost_ += cost;
}

void BoundedTextCache::evictOne() {
  auto last = std::prev(order_.end());
  index_.erase(std::string_view(last->key));
  totalCost_ -= last->cost;
  order_.erase(last);
}

void BoundedTextCache::clear() {
  std::lock_guard lock(mutex_);
  index_.clear();
  order_.clear();
  totalCost_ = 0;
}

std::size_t BoundedTextCache::count() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

std::size_t BoundedTextCache::totalCost() const {
  std::lock_guard lock(mutex_);
  return totalCost_;
}

}  // namespace kw
