#pragma once

// What every item store must do, run against each implementation: the fake
// must behave as the real Secret Service does, or tests built on it prove
// nothing.

#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ItemStore.h"

namespace kw::platform {

using MakeItemStore = std::shared_ptr<ItemStore> (*)();

inline ItemTag tagOf(std::uint8_t fill) {
  ItemTag tag;
  tag.fill(fill);
  return tag;
}

inline std::int32_t statusOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ItemStoreError& e) {
    return e.status();
  }
  return 0;
}

class ItemStoreContract : public ::testing::TestWithParam<MakeItemStore> {
 protected:
  void SetUp() override { store = GetParam()(); }
  std::shared_ptr<ItemStore> store;
  const std::string service = "Kelwick test:0123abcd";
};

TEST_P(ItemStoreContract, AddNeverOverwritesAndUpdateNeedsAnItem) {
  EXPECT_EQ(store->read(service, "connection"), std::nullopt);
  EXPECT_TRUE(store->add(service, "connection", R"({"version":1,"name":"Zoë ✓"})", std::nullopt, "label"));
  EXPECT_EQ(store->read(service, "connection"), R"({"version":1,"name":"Zoë ✓"})");
  EXPECT_FALSE(store->add(service, "connection", "other", std::nullopt, "label"));
  EXPECT_EQ(store->read(service, "connection"), R"({"version":1,"name":"Zoë ✓"})");

  store->update(service, "connection", "replaced");
  EXPECT_EQ(store->read(service, "connection"), "replaced");
  EXPECT_EQ(statusOf([&] { store->update(service, "pairing", "x"); }), ItemStatus::notFound);
  EXPECT_EQ(store->read(service, "pairing"), std::nullopt);

  // Services are separate namespaces.
  EXPECT_EQ(store->read(service + "x", "connection"), std::nullopt);
  EXPECT_TRUE(store->add(service + "x", "connection", "second", std::nullopt, "label"));
  EXPECT_EQ(store->read(service, "connection"), "replaced");
}

TEST_P(ItemStoreContract, RemoveIfTagRemovesOnlyThatPayload) {
  store->remove(service, "absent");
  store->removeIfTag(service, "absent", tagOf(1));

  ASSERT_TRUE(store->add(service, "p:paid-activity:a", "job a", tagOf(1), "label"));
  store->removeIfTag(service, "p:paid-activity:a", tagOf(2));
  EXPECT_EQ(store->read(service, "p:paid-activity:a"), "job a");
  // An update changes the value, not the tag.
  store->update(service, "p:paid-activity:a", "job a, again");
  store->removeIfTag(service, "p:paid-activity:a", tagOf(1));
  EXPECT_EQ(store->read(service, "p:paid-activity:a"), std::nullopt);

  // Untagged items go only through a plain remove.
  ASSERT_TRUE(store->add(service, "p:session", "token", std::nullopt, "label"));
  store->removeIfTag(service, "p:session", tagOf(0));
  EXPECT_EQ(store->read(service, "p:session"), "token");
  store->remove(service, "p:session");
  EXPECT_EQ(store->read(service, "p:session"), std::nullopt);
}

TEST_P(ItemStoreContract, ListFiltersByPrefixAndLoadsValuesOnRequest) {
  EXPECT_TRUE(store->list(service, "", false).empty());
  for (const char* account : {"aa:operation:1", "aa:terminal:1", "bb:operation:1", "connection"}) {
    ASSERT_TRUE(store->add(service, account, std::string("value of ") + account, std::nullopt, "label"));
  }
  ASSERT_TRUE(store->add(service + "x", "aa:operation:2", "elsewhere", std::nullopt, "label"));

  auto sorted = [](std::vector<ListedItem> items) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& item : items) out.emplace_back(item.account.value_or("<none>"), item.data.value_or("<no data>"));
    std::sort(out.begin(), out.end());
    return out;
  };
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(sorted(store->list(service, "aa:", false)),
            (Pairs{{"aa:operation:1", "<no data>"}, {"aa:terminal:1", "<no data>"}}));
  EXPECT_EQ(sorted(store->list(service, "aa:", true)),
            (Pairs{{"aa:operation:1", "value of aa:operation:1"}, {"aa:terminal:1", "value of aa:terminal:1"}}));
  EXPECT_EQ(store->list(service, "", false).size(), 4u);
  EXPECT_TRUE(store->list(service, "cc:", true).empty());
}

TEST_P(ItemStoreContract, LargeValuesRoundTrip) {
  std::string big(1048577, 'x');
  big.front() = '{';
  ASSERT_TRUE(store->add(service, "big", big, std::nullopt, "label"));
  EXPECT_EQ(store->read(service, "big"), big);
}

// Two first writers of one account: exactly one add wins.
TEST_P(ItemStoreContract, ConcurrentAddsOfOneAccountHaveOneWinner) {
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    const std::string account = "p:local-hook-token:" + std::to_string(round);
    std::atomic<int> added{0};
    std::barrier start(2);
    auto writer = [&](std::string value) {
      start.arrive_and_wait();
      if (store->add(service, account, value, std::nullopt, "label")) ++added;
    };
    std::thread a(writer, "first");
    std::thread b(writer, "second");
    a.join();
    b.join();
    EXPECT_EQ(added, 1) << account;
    EXPECT_EQ(store->list(service, account, false).size(), 1u) << account;
  }
}

}  // namespace kw::platform
