// The review window with its real page over a fake review store, on a
// display of the test's own (Xvfb with openbox): activations come from
// xdotool, the page's loads run on a manual executor whose virtual time the
// pump moves on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/kelwick/NativeReviewWindow.h"
#include "app/review/NativeReviewViewModel.h"
#include "app/shell/NativeWorkbenchFrame.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/review/FakeReviewStore.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/XServer.h"
#include "ui/review/ReviewView.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install(
    "kw_kelwick_review_tests", {}, [] { QApplication::setQuitOnLastWindowClosed(false); });

JSONValue weekWithTime() {
  return JSONValue::object({{"period", "week"}, {"ledger", JSONValue::object({{"yourMs", 3600000.0}})}});
}

class ReviewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("en-US");
    store.reading.timeZone = JSONValue("UTC");
    // Every load answers a week with time, after 100 ms of virtual time.
    for (int i = 0; i < 20; ++i) store.answers.push_back({weekWithTime(), nullptr, 100ms});
    other = std::make_unique<QWidget>();
    other->setWindowTitle(QStringLiteral("Another window"));
    other->resize(300, 200);
    other->show();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(other->winId()), 10000));
  }
  void TearDown() override {
    window.reset();
    other.reset();
    main.runUntilIdle();
  }

  // What the shell does: make the window once, then for every opening ask
  // for a load and bring the window forward.
  void open() {
    if (!window) {
      window = std::make_unique<NativeReviewWindow>(store, main, profile.path(), [this] { bump(); });
    }
    bump();
    window->show();
    window->raise();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(window->winId()), 10000));
    activate(*window);
  }
  void bump() {
    store.change([](NativeReviewReading& r) { ++r.reviewOpenRevision; });
  }
  void activate(QWidget& target) {
    kwtest::runXdotool(step(), {QStringLiteral("windowactivate"), QString::number(target.winId())});
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == &target; }));
  }
  std::function<void()> step() {
    return [this] { main.advance(50ms); };
  }
  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil(step(), until, limitMs);
  }
  // Lets every load that was asked for finish.
  void settle() {
    kwtest::settleFrames(step());
    main.advance(1s);
  }
  NativeReviewViewModel& model() { return window->view().model(); }

  testing::TemporaryFolder profile;
  ManualExecutor main;
  testing::FakeReviewStore store;
  std::unique_ptr<QWidget> other;
  std::unique_ptr<NativeReviewWindow> window;
};

TEST_F(ReviewWindow, EachActivationLoadsThePageAgain) {
  open();
  settle();
  const std::size_t opened = store.calls.size();
  ASSERT_GE(opened, 1u);
  for (int round = 1; round <= 2; ++round) {
    activate(*other);
    activate(*window);
    settle();
    EXPECT_EQ(store.calls.size(), opened + round);
  }
}

TEST_F(ReviewWindow, ReopeningShowsTheCachedPageWhileItLoadsAgain) {
  open();
  settle();
  ASSERT_FALSE(model().response().isNull());
  window->close();
  ASSERT_TRUE(pump([&] { return !window->isVisible(); }));
  const std::size_t before = store.calls.size();

  // The opening and the activation each ask for a load; both take long.
  store.answers.push_front({weekWithTime(), nullptr, 30s});
  store.answers.push_front({weekWithTime(), nullptr, 30s});
  open();
  ASSERT_TRUE(pump([&] { return store.calls.size() > before && model().loading(); }));
  EXPECT_FALSE(model().response().isNull());
  EXPECT_FALSE(model().showsLoadingRow());
}

TEST_F(ReviewWindow, KeepsItsFrameForTheNextWindow) {
  open();
  window->resize(1100, 720);
  window->move(40, 30);
  ASSERT_TRUE(pump([&] { return window->frameGeometry().topLeft() == QPoint(40, 30) && window->width() == 1100; }));
  // The frame file follows the move (in the shell's points, from the bottom).
  ASSERT_TRUE(pump([&] {
    const auto saved = NativeWorkbenchFrame::review.read(profile.path());
    return saved && saved->rfind("[[40,", 0) == 0 && saved->find("[1100,720]") != std::string::npos;
  })) << NativeWorkbenchFrame::review.read(profile.path()).value_or("none");
  window->close();
  ASSERT_TRUE(pump([&] { return !window->isVisible(); }));
  window.reset();

  open();
  EXPECT_TRUE(pump([&] { return window->frameGeometry().topLeft() == QPoint(40, 30); }))
      << window->frameGeometry().x() << "," << window->frameGeometry().y();
  EXPECT_EQ(window->size(), QSize(1100, 720));
}

}  // namespace
}  // namespace kw
