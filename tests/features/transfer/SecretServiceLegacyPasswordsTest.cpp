#include <stdio.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/features/transfer/LegacyProfileFixture.h"
#include "features/transfer/ElectronMigrationKey.h"
#include "features/transfer/NativeLegacyProfileKeys.h"
#include "features/transfer/NativeLegacyProfilePackage.h"
#include "features/transfer/linux/SecretServiceLegacyPasswords.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

// Stores an item the way a user would, with secret-tool, in the private
// keyring this test runs against.
void storeWithSecretTool(const std::string& service, const std::string& account, const std::string& password) {
  const std::string command = "secret-tool store --label='former edition' service '" + service + "' account '" +
                              account + "'";
  FILE* tool = ::popen(command.c_str(), "w");
  ASSERT_NE(tool, nullptr);
  ::fputs(password.c_str(), tool);
  ASSERT_EQ(::pclose(tool), 0) << command;
}

std::vector<SecureBytes> keysFromKeyring() {
  ManualExecutor executor;
  NativeLegacyProfileKeys provider(std::make_shared<SecretServiceLegacyPasswords>());
  auto handle = spawn(executor, provider.keys());
  EXPECT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
  return handle.get();
}

TEST(SecretServiceLegacyPasswords, PasswordsStoredWithSecretToolDecryptAProfile) {
  // Only ever the keyring of tests/with-private-keyring, never the user's.
  if (!std::getenv("KW_PRIVATE_KEYRING")) GTEST_SKIP() << "runs only inside tests/with-private-keyring";
  EXPECT_TRUE(keysFromKeyring().empty());

  storeWithSecretTool("Kelwick Safe Storage", "Kelwick Key", "first password");
  storeWithSecretTool("pet-brannock Safe Storage", "pet-brannock", "second password");
  std::vector<SecureBytes> keys = keysFromKeyring();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], ElectronMigrationKey::derive(SecureBytes("first password", 14)));

  // A profile whose settings were sealed under the second name's key.
  testing::LegacyProfile profile;
  profile.config(testing::encryptV10(R"({"uiLanguage":"ja-JP"})", keys[1]));
  const auto built = testing::buildProfile(profile, std::move(keys));
  EXPECT_EQ(built.read.record("business-settings", "settings").find("value")->find("settings")->text("uiLanguage", ""),
            "ja-JP");
}

}  // namespace
}  // namespace kw
