#include <gtest/gtest.h>

#include "backend/transport/BackendReadCache.h"

namespace kw {
namespace {

TEST(BackendReadCache, OnlyStrongPrintableTagsAreValid) {
  for (const char* good : {"\"\"", "\"abc\"", "\"a-b/c\""}) EXPECT_TRUE(BackendReadCache::valid(good)) << good;
  const std::string longest = "\"" + std::string(126, 'x') + "\"";
  EXPECT_TRUE(BackendReadCache::valid(longest));
  for (const std::string& bad : {std::string("W/\"abc\""), std::string("\"a b\""), std::string("abc"),
                                 std::string("\""), "\"" + std::string(127, 'x') + "\"", std::string("\"é\"")}) {
    EXPECT_FALSE(BackendReadCache::valid(bad)) << bad;
  }
}

TEST(BackendReadCache, KeepsTheSixteenNewestStores) {
  BackendReadCache cache;
  for (int i = 0; i < 17; ++i) cache.store("u" + std::to_string(i), "\"t\"", "body" + std::to_string(i));
  std::vector<std::string> order = cache.order();
  ASSERT_EQ(order.size(), 16u);
  EXPECT_EQ(order.front(), "u1");
  EXPECT_FALSE(cache.lookup("u0"));

  cache.store("u1", "\"t2\"", "newer");  // a store moves the key to the newest place
  EXPECT_EQ(cache.order().back(), "u1");
  EXPECT_EQ(cache.lookup("u1")->body, "newer");
  cache.store("u1", "W/\"t3\"", "weak");  // an answer without a valid tag forgets the key
  EXPECT_FALSE(cache.lookup("u1"));
  EXPECT_EQ(cache.order().size(), 15u);
}

}  // namespace
}  // namespace kw
