#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "platform/linux/SecretServiceItemStore.h"

namespace kw::platform {
namespace {

// No bus to reach: every primitive reports that there is no Secret Service.
// The address is set before the first call, so nothing here can reach the
// user's keyring.
TEST(SecretServiceUnavailableTest, EveryPrimitiveReportsNoService) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelwick-test-bus", 1);
  SecretServiceItemStore store;
  const std::function<void()> calls[] = {
      [&] { store.read("s", "a"); },
      [&] { store.list("s", "", true); },
      [&] { store.add("s", "a", "v", std::nullopt, "l"); },
      [&] { store.update("s", "a", "v"); },
      [&] { store.remove("s", "a"); },
      [&] { store.removeIfTag("s", "a", ItemTag{}); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "a call succeeded without a bus";
    } catch (const ItemStoreError& e) {
      EXPECT_EQ(e.status(), ItemStatus::noService) << e.what();
    }
  }
}

}  // namespace
}  // namespace kw::platform
