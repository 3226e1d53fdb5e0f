#include "support/localization/BoundedTextCache.h"

#include <gtest/gtest.h>

#include <thread>

namespace kw {
namespace {

TEST(BoundedTextCacheTest, CountLimitDropsTheLeastRecentlyUsed) {
  BoundedTextCache cache(2, 100);
  cache.insert("a", "A", 1);
  cache.insert("b", "B", 1);
  EXPECT_EQ(cache.find("a"), "A");  // b is now the oldest
  cache.insert("c", "C", 1);
  EXPECT_EQ(cache.find("b"), std::nullopt);
  EXPECT_EQ(cache.find("a"), "A");
  EXPECT_EQ(cache.find("c"), "C");
  EXPECT_EQ(cache.count(), 2u);
}

TEST(BoundedTextCacheTest, CostLimitHoldsAndOversizedEntriesAreNotKept) {
  BoundedTextCache cache(10, 10);
  cache.insert("a", "A", 4);
  cache.insert("b", "B", 4);
  cache.insert("c", "C", 4);
  EXPECT_EQ(cache.totalCost(), 8u);
  EXPECT_EQ(cache.find("a"), std::nullopt);
  cache.insert("huge", "H", 11);
  EXPECT_EQ(cache.find("huge"), std::nullopt);
  EXPECT_EQ(cache.count(), 2u);
  // Replacing an entry replaces its cost.
  cache.insert("b", "B2", 6);
  EXPECT_EQ(cache.totalCost(), 10u);
  EXPECT_EQ(cache.find("b"), "B2");
  cache.clear();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.totalCost(), 0u);
}

TEST(BoundedTextCacheTest, ConcurrentUseKeepsTheLimits) {
  BoundedTextCache cache(64, 1000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string key = std::to_string((i * 7 + t) % 300);
        if (auto hit = cache.find(key)) {
          EXPECT_EQ(*hit, "v" + key);
        } else {
          cache.insert(key, "v" + key, 10);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(cache.count(), 64u);
  EXPECT_LE(cache.totalCost(), 1000u);
  EXPECT_EQ(cache.totalCost(), cache.count() * 10);
}

}  // namespace
}  // namespace kw
