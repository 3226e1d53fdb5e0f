#include <cstdlib>

#include "platform/linux/SecretServiceItemStore.h"
#include "tests/platform/ItemStoreContract.h"
#include "tests/platform/KeyringTesting.h"

// These run only inside tests/with-private-keyring, which gives them a new
// keyring on a private bus; CTest starts them that way.

namespace kw::platform {
namespace {

std::shared_ptr<ItemStore> makeSecretService() {
  if (!testing::insidePrivateKeyring()) {
    ADD_FAILURE() << testing::kOutsidePrivateKeyring;
    std::abort();
  }
  return std::make_shared<SecretServiceItemStore>();
}
INSTANTIATE_TEST_SUITE_P(SecretService, ItemStoreContract, ::testing::Values(&makeSecretService),
                         [](const auto&) { return std::string("SecretService"); });

// What a keyring manager shows: the label and the three attributes, and the
// secret nowhere but in the item's value.
TEST(SecretServiceItemStoreTest, ItemsCarryLabelAndAttributesButNoSecret) {
  auto store = makeSecretService();
  ItemTag tag = tagOf(0xab);
  ASSERT_TRUE(store->add("Kelwick:ns", "connection", "s3cr3t-token", tag, "Kelwick backend: connection"));
  std::string shown = testing::commandOutput("secret-tool search --all service Kelwick:ns 2>&1");
  EXPECT_NE(shown.find("label = Kelwick backend: connection"), std::string::npos) << shown;
  EXPECT_NE(shown.find("attribute.account = connection"), std::string::npos) << shown;
  EXPECT_NE(shown.find("attribute.tag = " + SecretServiceItemStore::tagText(tag)), std::string::npos) << shown;
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "ab";
  EXPECT_EQ(SecretServiceItemStore::tagText(tag), hex);
  std::size_t secretLines = 0;
  for (std::size_t at = shown.find("s3cr3t-token"); at != std::string::npos; at = shown.find("s3cr3t-token", at + 1)) {
    std::size_t lineStart = shown.rfind('\n', at) + 1;
    EXPECT_EQ(shown.compare(lineStart, 9, "secret = "), 0) << shown;
    ++secretLines;
  }
  EXPECT_EQ(secretLines, 1u);
}

}  // namespace
}  // namespace kw::platform
