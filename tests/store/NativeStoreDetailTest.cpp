#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using StoreDetail = StoreTest;

// What the detail pages read of the store, and the failure line a page
// writes itself: level, event, the error's code and the stage, in the
// profile's runtime log.
TEST_F(StoreDetail, TheDetailReadingFollowsTheStoreAndAPageFailureReachesTheRuntimeLog) {
  auto store = makeStore();
  NativeDetailStore& detail = *store;
  int announced = 0;
  auto subscription = detail.onDetailWillChange([&] { ++announced; });
  store->setChatSurface("workspace", true);
  store->setError("backend_unreachable");
  EXPECT_GT(announced, 0);
  const NativeDetailReading reading = detail.detailReading();
  EXPECT_FALSE(reading.isConnected);
  EXPECT_TRUE(reading.workspaceVisible);
  EXPECT_EQ(reading.error, "backend_unreachable");
  EXPECT_EQ(reading.dataGeneration, *store->dataGeneration());
  EXPECT_EQ(&detail.workbenchNavigation(), &store->navigation);

  detail.recordFailure("error", "workbench.detail_failed",
                       std::make_exception_ptr(BackendFailure("backend_unreachable")), "detail_read");
  EXPECT_EQ(failures("workbench.detail_failed"), std::vector<std::string>{"backend_unreachable/detail_read"});
  const auto lines = records("workbench.detail_failed");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text("levelLabel", ""), "error");
}

}  // namespace
}  // namespace kw::testing
