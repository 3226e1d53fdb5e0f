#include <thread>

#include "platform/fake/FakeItemStore.h"
#include "tests/platform/ItemStoreContract.h"

namespace kw::platform {
namespace {

std::shared_ptr<ItemStore> makeFake() { return std::make_shared<FakeItemStore>(); }
INSTANTIATE_TEST_SUITE_P(Fake, ItemStoreContract, ::testing::Values(&makeFake),
                         [](const auto&) { return std::string("Fake"); });

using Call = FakeItemStore::Call;

TEST(FakeItemStoreTest, ScriptsApplyPerCallAndAccount) {
  FakeItemStore store;
  store.fail(Call::read, -7, FakeItemStore::account("a"), 2);
  EXPECT_EQ(statusOf([&] { store.read("s", "a"); }), -7);
  EXPECT_EQ(store.read("s", "b"), std::nullopt);
  EXPECT_EQ(statusOf([&] { store.read("s", "a"); }), -7);
  EXPECT_EQ(store.read("s", "a"), std::nullopt);

  ASSERT_TRUE(store.add("s", "x:terminal:1", "t", std::nullopt, "l"));
  store.vanishOnDuplicate(FakeItemStore::accountEndingWith(":terminal:1"));
  EXPECT_FALSE(store.add("s", "x:terminal:1", "t2", std::nullopt, "l"));
  EXPECT_EQ(store.read("s", "x:terminal:1"), std::nullopt);
  store.phantomDuplicate();
  EXPECT_FALSE(store.add("s", "y", "v", std::nullopt, "l"));
  EXPECT_EQ(store.read("s", "y"), std::nullopt);
}

TEST(FakeItemStoreTest, BlockedCallWaitsForReleaseWithoutHoldingTheStore) {
  FakeItemStore store;
  auto gate = store.block(Call::add);
  std::thread writer([&] { store.add("s", "a", "v", std::nullopt, "l"); });
  gate->waitUntilEntered();
  EXPECT_EQ(store.read("s", "a"), std::nullopt);  // other calls go on
  gate->release();
  writer.join();
  EXPECT_EQ(store.read("s", "a"), "v");
}

TEST(FakeItemStoreTest, ListOrderAndStopAfterWrites) {
  FakeItemStore store;
  for (const char* account : {"p:b", "p:c", "p:a"}) store.add("s", account, "v", std::nullopt, "l");
  auto accounts = [&] {
    std::string out;
    for (const auto& item : store.list("s", "p:", false)) out += *item.account + " ";
    return out;
  };
  EXPECT_EQ(accounts(), "p:b p:c p:a ");
  store.setListOrder(FakeItemStore::ListOrder::newestFirst);
  EXPECT_EQ(accounts(), "p:a p:c p:b ");
  store.setListOrder(FakeItemStore::ListOrder::accountDescending);
  EXPECT_EQ(accounts(), "p:c p:b p:a ");

  store.stopAfterWrites(1);
  store.remove("s", "p:a");
  EXPECT_EQ(statusOf([&] { store.remove("s", "p:b"); }), FakeItemStore::stoppedStatus);
  EXPECT_EQ(statusOf([&] { store.read("s", "p:b"); }), FakeItemStore::stoppedStatus);  // nothing runs after a stop
  store.restart();
  EXPECT_EQ(store.read("s", "p:b"), "v");
  EXPECT_EQ(store.get("s", "p:a"), std::nullopt);
}

}  // namespace
}  // namespace kw::platform
