#include "app/workbench/NativeWorkbenchPageCacheModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/design/NativeMotion.h"
#include "support/async/ManualExecutor.h"
#include "tests/app/workbench/FakeWorkbenchStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using Tab = NativeWorkbenchTab;
using Log = std::vector<std::string>;

// Records what the model asks of the view, and plays the chat page's
// scroll view.
class FakePageHost final : public NativeWorkbenchPageHost {
 public:
  Log log;
  NativeWorkbenchScrollOrigin chatScroll;
  std::optional<NativeWorkbenchScrollOrigin> restored;

  void buildPage(Tab tab) override { log.push_back("build " + std::string(rawValue(tab))); }
  void buildDetail() override { log.push_back("build detail"); }
  void removeAll() override { log.push_back("remove all"); }
  void layout(const NativeWorkbenchPageLayout&) override {}
  void slide(const std::optional<NativeWorkbenchSlide>& slide) override {
    log.push_back(slide ? "slide " + std::to_string(static_cast<int>(slide->from)) + "->" +
                              std::to_string(static_cast<int>(slide->to))
                        : "stop slide");
  }
  void dropFocusInDetail() override { log.push_back("drop focus in detail"); }
  void dropFocusInPage(Tab tab) override { log.push_back("drop focus in " + std::string(rawValue(tab))); }
  std::optional<NativeWorkbenchScrollOrigin> chatScrollOrigin() override { return chatScroll; }
  void restoreChatScroll(const NativeWorkbenchScrollOrigin& origin) override {
    restored = origin;
    chatScroll = origin;
    log.push_back("restore scroll");
  }
};

class NativeWorkbenchPageCacheModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakePageHost host;
  NativeWorkbenchPageCacheModel cache{host, executor};
  const Clock::Duration slideTime =
      std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(
          NativeMotion::animation(NativeMotion::Kind::data, false)->duration));

  void SetUp() override {
    cache.resize(480, 700);
    cache.update(this, 0, Tab::todo, false, false);
    host.log.clear();
  }
  const NativeWorkbenchPageLayout::Page& page(Tab tab) const {
    for (const auto& page : cache.layout().pages) {
      if (page.tab == tab) return page;
    }
    throw std::logic_error("no such page");
  }
  bool detailShown() const { return cache.layout().detailShown; }
};

TEST_F(NativeWorkbenchPageCacheModelTest, DetailSlidesInOverTheHomePage) {
  cache.arrange(Tab::todo, true, false);
  // Typing in the home page does not go on under the layer.
  EXPECT_EQ(host.log, (Log{"build detail", "drop focus in todo", "slide 480->0"}));
  ASSERT_TRUE(cache.slide());
  EXPECT_EQ(cache.slide()->duration, NativeMotion::animation(NativeMotion::Kind::data, false)->duration);
  EXPECT_EQ(cache.slide()->curve, NativeMotion::curve());
  EXPECT_TRUE(detailShown());
  EXPECT_TRUE(cache.layout().detailAcceptsInput);
  // The home page stays under the sliding layer, out of accessibility.
  EXPECT_TRUE(page(Tab::todo).shown);
  EXPECT_FALSE(page(Tab::todo).accessible);

  executor.advance(slideTime / 2);
  EXPECT_GT(cache.detailTranslation(), 0);
  EXPECT_LT(cache.detailTranslation(), 480);
  EXPECT_TRUE(page(Tab::todo).shown);

  executor.advance(slideTime);
  EXPECT_FALSE(page(Tab::todo).shown);
  EXPECT_TRUE(detailShown());
  EXPECT_TRUE(cache.layout().detailAccessible);
  EXPECT_FALSE(cache.slide());
  EXPECT_EQ(cache.detailTranslation(), 0);

  // A redraw that changes nothing starts nothing.
  host.log.clear();
  cache.arrange(Tab::todo, true, false);
  executor.advance(1s);
  EXPECT_EQ(host.log, Log{});
}

TEST_F(NativeWorkbenchPageCacheModelTest, ClosingMidSlideStartsFromTheCurrentTranslation) {
  cache.arrange(Tab::todo, true, false);
  executor.advance(slideTime / 2);
  const double halfway = cache.detailTranslation();
  host.log.clear();

  cache.arrange(Tab::todo, false, false);
  ASSERT_TRUE(cache.slide());
  EXPECT_DOUBLE_EQ(cache.slide()->from, halfway);
  EXPECT_EQ(cache.slide()->to, 480);
  EXPECT_EQ(host.log, (Log{"drop focus in detail", "slide " + std::to_string(static_cast<int>(halfway)) + "->480"}));
  // Sliding out: still drawn, but no longer taking clicks or accessibility;
  // the home page is on screen and takes them.
  EXPECT_TRUE(detailShown());
  EXPECT_FALSE(cache.layout().detailAcceptsInput);
  EXPECT_FALSE(cache.layout().detailAccessible);
  EXPECT_TRUE(page(Tab::todo).shown);
  EXPECT_TRUE(page(Tab::todo).accessible);

  // The entering slide's completion comes first and does nothing.
  executor.advance(slideTime / 2 + 1ms);
  EXPECT_TRUE(detailShown());
  EXPECT_TRUE(cache.detailExiting());
  EXPECT_EQ(cache.detailTranslation(), cache.slide()->value(executor.now()));

  executor.advance(slideTime);
  EXPECT_FALSE(detailShown());
  EXPECT_FALSE(cache.detailExiting());
  EXPECT_FALSE(cache.slide());
}

TEST_F(NativeWorkbenchPageCacheModelTest, TabSwitchWithAnOpenDetailDoesNotSlide) {
  cache.arrange(Tab::todo, true, false);
  executor.advance(1s);
  host.log.clear();

  cache.arrange(Tab::brannock, false, false);
  EXPECT_EQ(host.log, (Log{"drop focus in detail", "build brannock"}));
  EXPECT_FALSE(detailShown());
  EXPECT_FALSE(cache.slide());
  EXPECT_TRUE(page(Tab::brannock).shown);
  EXPECT_FALSE(page(Tab::todo).shown);
}

TEST_F(NativeWorkbenchPageCacheModelTest, ResizeAbandonsTheSlide) {
  cache.arrange(Tab::todo, true, false);
  executor.advance(slideTime / 3);
  cache.resize(600, 700);
  EXPECT_FALSE(cache.slide());
  EXPECT_FALSE(cache.detailEntering());
  EXPECT_FALSE(page(Tab::todo).shown);
  EXPECT_TRUE(detailShown());
  EXPECT_EQ(cache.layout().width, 600);

  // Out again, then a resize: the layer is hidden at once, and the voided
  // completion changes nothing later.
  cache.arrange(Tab::todo, false, false);
  executor.advance(slideTime / 3);
  cache.resize(500, 700);
  EXPECT_FALSE(detailShown());
  host.log.clear();
  executor.advance(1s);
  EXPECT_EQ(host.log, Log{});
}

TEST_F(NativeWorkbenchPageCacheModelTest, ReduceMotionIsImmediateAndVoidsPendingCompletions) {
  cache.arrange(Tab::todo, true, false);
  executor.advance(slideTime / 2);
  host.log.clear();
  cache.arrange(Tab::todo, false, true);
  EXPECT_EQ(host.log, (Log{"drop focus in detail", "stop slide"}));
  EXPECT_FALSE(detailShown());

  // Open again with motion: the first slide's completion, still pending,
  // must not end the new slide early.
  cache.arrange(Tab::todo, true, false);
  executor.advance(slideTime / 2 + 1ms);
  EXPECT_TRUE(cache.detailEntering());
  EXPECT_TRUE(page(Tab::todo).shown);
  executor.advance(slideTime);
  EXPECT_FALSE(cache.detailEntering());
  EXPECT_FALSE(page(Tab::todo).shown);

  // A reduce-motion redraw with no change voids a slide under way too.
  cache.arrange(Tab::todo, false, false);
  cache.arrange(Tab::todo, false, true);
  EXPECT_FALSE(cache.slide());
  EXPECT_FALSE(detailShown());
}

TEST_F(NativeWorkbenchPageCacheModelTest, NewDataGenerationRebuilds) {
  cache.arrange(Tab::todo, true, false);
  cache.arrange(Tab::brannock, false, false);
  host.log.clear();

  cache.update(this, 0, Tab::brannock, false, false);
  EXPECT_EQ(host.log, Log{});
  cache.update(this, 1, Tab::brannock, false, false);
  EXPECT_EQ(host.log, (Log{"remove all", "build brannock"}));
  EXPECT_FALSE(cache.hasPage(Tab::todo));
  EXPECT_FALSE(cache.layout().detailBuilt);
  // Another store rebuilds too.
  int other = 0;
  cache.update(&other, 1, Tab::brannock, false, false);
  EXPECT_EQ(host.log.back(), "build brannock");

  // The completion of the slide that the reset cut short acts on nothing.
  host.log.clear();
  executor.advance(1s);
  EXPECT_EQ(host.log, Log{});
}

TEST_F(NativeWorkbenchPageCacheModelTest, UpdateReadsTheStore) {
  testing::FakeWorkbenchStore store;
  store.state.dataGeneration = 4;
  store.navigation.setDetailPath({NativeWorkbenchDetail::makeRecord("card-1")});
  cache.update(store, Tab::todo, true);
  EXPECT_TRUE(detailShown());
  EXPECT_EQ(host.log, (Log{"remove all", "build todo", "build detail"}));
}

TEST_F(NativeWorkbenchPageCacheModelTest, ChatScrollIsRestoredUnlessANewerHideCame) {
  cache.arrange(Tab::brannock, false, false);
  host.chatScroll = {0, 800};
  cache.arrange(Tab::todo, false, false);  // saves 800
  host.chatScroll = {0, 0};                // the hidden page lost it meanwhile
  cache.arrange(Tab::brannock, false, false);
  EXPECT_FALSE(host.restored);             // later, on the main executor
  executor.runUntilIdle();
  EXPECT_EQ(host.restored, (NativeWorkbenchScrollOrigin{0, 800}));

  // Shown and hidden again before the restore runs: the stale restore does
  // nothing.
  host.restored.reset();
  host.chatScroll = {0, 300};
  cache.arrange(Tab::todo, false, false);
  cache.arrange(Tab::brannock, false, false);
  cache.arrange(Tab::todo, false, false);
  executor.runUntilIdle();
  EXPECT_FALSE(host.restored);
}

}  // namespace

}  // namespace kw
