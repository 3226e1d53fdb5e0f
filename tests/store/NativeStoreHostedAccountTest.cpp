// The store in a hosted edition, with the account facade this build
// composes, and in the self-hosted default edition, which has none.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "features/account/NativeOfficialAccount.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

class StoreHostedAccount : public StoreTest {
 protected:
  std::unique_ptr<NativeStore> hostedStore() {
    distribution = "direct";
    officialEndpoint = backend.endpoint();
    facade = std::make_shared<NativeOfficialAccount>(
        "https://gateway.example", backend.endpoint(),
        NativeOfficialClientIdentity::fromBuild({}, "direct", "x86_64"), profile.path(), nullptr);
    return makeStore(facade->integration());
  }
  std::shared_ptr<NativeOfficialAccount> facade;
};

TEST_F(StoreHostedAccount, HostedEditionRefusesTheAccountAndAnswersTheDisabledUpdater) {
  auto store = hostedStore();
  const std::string before = writeJSON(*store->snapshot);
  const std::string disabled = R"({"distribution":"direct","status":"disabled","supported":false})";
  EXPECT_EQ(invoke(*store, "cloud.start", R"({"email":"a@example.com"})"),
            "native:" + L("此版本暂不支持官方账号登录。"));
  EXPECT_EQ(writeJSON(*store->snapshot), before);
  EXPECT_EQ(invoke(*store, "app.update.status"), disabled);
  // This platform has no self-update: a check is refused with how the
  // edition is updated, and the state stays as it was.
  EXPECT_EQ(invoke(*store, "app.update.check"),
            "native:" + L("此本地评估包通过重新安装更新；Direct 分发包使用已签名的原生更新源。"));
  EXPECT_EQ(invoke(*store, "app.update.status"), disabled);
  EXPECT_EQ(invoke(*store, "cloud.state"), R"({"session":"signedOut","stale":false})");
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(StoreHostedAccount, DefaultEditionHasNoIntegration) {
  auto store = makeStore();
  for (const char* name : {"cloud.start", "app.update.check", "app.update.status"}) {
    EXPECT_EQ(invoke(*store, name, R"({"email":"a@example.com"})"), "native:official_integration_unavailable")
        << name;
  }
}

}  // namespace
}  // namespace kw::testing
