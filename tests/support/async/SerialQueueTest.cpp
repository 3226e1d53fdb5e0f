#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/async/SerialQueue.h"

namespace kw {
namespace {

TEST(SerialQueueTest, RunsItemsOneAtATimeInPostingOrderOffTheCaller) {
  SerialQueue queue("test.serial");
  std::vector<std::pair<int, int>> seen;  // (poster, index), touched only on the queue
  std::atomic<int> running{0};
  bool overlapped = false;
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < 250; ++i) {
        queue.post([&, p, i] {
          if (++running != 1) overlapped = true;
          seen.emplace_back(p, i);
          --running;
        });
      }
    });
  }
  for (auto& t : posters) t.join();
  queue.drain();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(seen.size(), 1000u);
  int next[4] = {0, 0, 0, 0};
  for (auto [p, i] : seen) EXPECT_EQ(i, next[p]++) << "poster " << p;
}

TEST(SerialQueueTest, SyncGivesTheResultOrTheErrorAfterEarlierWork) {
  SerialQueue queue("test.sync");
  std::string log;
  queue.post([&] { log += "first;"; });
  EXPECT_EQ(queue.sync([&] { return log + "read"; }), "first;read");
  EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("disk full"); }), std::runtime_error);
  EXPECT_FALSE(queue.isCurrent());
  EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
}

TEST(SerialQueueTest, DrainFromTheQueueItselfDoesNotDeadlock) {
  SerialQueue queue("test.reentrant");
  int inner = queue.sync([&] {
    queue.drain();
    return queue.sync([] { return 7; });
  });
  EXPECT_EQ(inner, 7);
}

TEST(SerialQueueTest, DestructionRunsWhatWasAlreadyPosted) {
  std::vector<int> seen;
  {
    SerialQueue queue("test.shutdown");
    for (int i = 0; i < 50; ++i) queue.post([&, i] { seen.push_back(i); });
  }
  ASSERT_EQ(seen.size(), 50u);
  EXPECT_EQ(seen.back(), 49);
}

}  // namespace
}  // namespace kw
