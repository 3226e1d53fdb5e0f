// The main executor on Qt's event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ui/qt/QtMainExecutor.h"

namespace {

using namespace std::chrono_literals;

class QtMainExecutorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "kw_ui_qt_tests";
    static char* argv[] = {name, nullptr};
    // Made once and never destroyed: Qt's own statics may be gone by the
    // time static objects are torn down at exit.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
  }

  // Runs the Qt loop until `done` holds (checked after every event) or
  // `limit` passes.
  static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
  }
};

TEST_F(QtMainExecutorTest, WorkFromAnyThreadRunsOnTheMainThreadInOrder) {
  kw::QtMainExecutor executor;
  const std::thread::id main = std::this_thread::get_id();
  std::vector<int> order;
  bool onMain = true;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      executor.post([&, i] {
        onMain = onMain && std::this_thread::get_id() == main;
        order.push_back(i);
      });
    }
  });
  poster.join();
  ASSERT_TRUE(runUntil([&] { return order.size() == 100; }));
  EXPECT_TRUE(onMain);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(QtMainExecutorTest, TimersFireInDeadlineOrderNeverEarly) {
  kw::QtMainExecutor executor;
  const auto start = executor.now();
  std::vector<std::pair<int, kw::Clock::TimePoint>> fired;
  for (int delay : {30, 10, 20}) {
    const auto deadline = start + std::chrono::milliseconds(delay);
    executor.postAt(deadline, [&, delay] { fired.emplace_back(delay, executor.now()); });
  }
  const auto cancelled = executor.postAt(start + 15ms, [&] { fired.emplace_back(-1, executor.now()); });
  executor.cancelTimer(cancelled);
  ASSERT_TRUE(runUntil([&] { return fired.size() == 3; }));
  EXPECT_EQ(fired[0].first, 10);
  EXPECT_EQ(fired[1].first, 20);
  EXPECT_EQ(fired[2].first, 30);
  for (const auto& [delay, at] : fired) EXPECT_GE(at, start + std::chrono::milliseconds(delay));
}

TEST_F(QtMainExecutorTest, WorkThatPostsItselfLeavesRoomForQt) {
  kw::QtMainExecutor executor;
  int turns = 0;
  bool stop = false;
  std::function<void()> spin = [&] {
    turns += 1;
    if (!stop) executor.post(spin);
  };
  executor.post(spin);
  // A Qt timer still fires while the work keeps posting itself.
  bool qtTimer = false;
  QTimer::singleShot(5, [&] { qtTimer = true; });
  ASSERT_TRUE(runUntil([&] { return qtTimer; }));
  stop = true;
  EXPECT_GT(turns, 1);
  runUntil([&] { return false; }, 20ms);  // lets the last turn go
}

}  // namespace
