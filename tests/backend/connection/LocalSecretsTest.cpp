#include <string>

#include <gtest/gtest.h>

#include "tests/backend/connection/ConnectionFixture.h"

namespace kw::testing {
namespace {

NativeWebhookCredential webhook() {
  return NativeWebhookCredential{"conn_1", "https://hooks.example/in", "generic", "agent", "", ""};
}

TEST_F(ConnectionTest, LocalSecretsOnlyForTheBindingOnDisk) {
  // No file: the file system's own error, and the vault is not touched.
  EXPECT_EQ(outcome(connection->localHookToken(binding(), false)), "system: No such file or directory");

  BackendBinding older = binding();
  older.generation = "gen_0";
  writeBinding(binding());
  EXPECT_EQ(outcome(connection->localHookToken(older, false)), "binding_mismatch");
  EXPECT_EQ(outcome(connection->localWebhookCredential(older)), "binding_mismatch");
  EXPECT_EQ(outcome(connection->saveLocalWebhookCredential(older, webhook())), "binding_mismatch");
  EXPECT_TRUE(store->calls().empty());

  // Two first requests at once agree on one token; a rotation replaces it.
  auto first = spawn(executor, connection->localHookToken(binding(), false));
  auto second = spawn(executor, connection->localHookToken(binding(), false));
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone() && second.isDone(); }));
  const std::string token = first.get();
  EXPECT_EQ(second.get(), token);
  EXPECT_EQ(token.size(), 43u);
  const std::string rotated = run(connection->localHookToken(binding(), true));
  EXPECT_NE(rotated, token);
  EXPECT_EQ(run(connection->localHookToken(binding(), false)), rotated);

  EXPECT_FALSE(run(connection->localWebhookCredential(binding())));
  EXPECT_EQ(outcome(connection->saveLocalWebhookCredential(binding(), std::nullopt)), "ok");
}

}  // namespace
}  // namespace kw::testing
