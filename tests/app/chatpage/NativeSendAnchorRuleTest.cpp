#include "app/chatpage/NativeSendAnchorRule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/chatpage/NativeChatComposerModel.h"
#include "app/chatpage/NativeChatPageModel.h"
#include "support/async/ManualExecutor.h"
#include "tests/store/testing/FakeChatComposerStore.h"
#include "tests/store/testing/FakeChatPageStore.h"

namespace kw {

namespace {

using testing::FakeChatComposerStore;
using testing::FakeChatPageStore;

// The item behind the trailing button: its box in the window (none while
// it is hidden or out of a window), and the watches on its ancestors.
class FakeAnchorHost final : public NativeSendAnchorHost {
 public:
  std::optional<NativeComposerFrame> box = NativeComposerFrame{600, 700, 44, 44};
  std::function<void()> watch;
  mutable int measures = 0;

  std::optional<NativeComposerFrame> frameInWindow() const override {
    ++measures;
    return box;
  }
  void watchAncestors(std::function<void()> changed) override { watch = std::move(changed); }
  void stopWatchingAncestors() override { watch = nullptr; }
};

class NativeSendAnchorRuleTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeChatPageStore pageStore;
  FakeChatComposerStore store;
  FakeAnchorHost host;
  std::unique_ptr<NativeChatPageModel> page;
  std::unique_ptr<NativeChatComposerModel> composer;
  std::unique_ptr<NativeSendAnchorRule> rule;

  void SetUp() override {
    store.reading.isConnected = true;
    store.reading.brannockVisible = true;
    page = std::make_unique<NativeChatPageModel>(pageStore, executor);
    composer = std::make_unique<NativeChatComposerModel>(store, *page, executor);
    rule = std::make_unique<NativeSendAnchorRule>(store, host, executor);
    rule->attachmentChanged();
    redraw();
  }
  void TearDown() override {
    rule.reset();
    composer.reset();
    page.reset();
  }

  // The composer's redraw of the trailing button passes the anchor its flag.
  void redraw() { rule->update(composer->sendAnchorVisible()); }
  // One pass of the main executor.
  void pass() { executor.runUntilIdle(); }
};

TEST_F(NativeSendAnchorRuleTest, OnlyTheSendButtonPublishesAndOnlyAfterOnePass) {
  pass();
  EXPECT_FALSE(store.frame());  // microphone

  store.reading.isBusy = true;
  store.setChatDraft("h");
  redraw();
  pass();
  EXPECT_FALSE(store.frame());  // stop

  store.reading.isBusy = false;
  redraw();
  EXPECT_FALSE(store.frame());
  pass();
  EXPECT_EQ(store.frame(), (NativeComposerFrame{600, 700, 44, 44}));

  store.setChatDraft("");
  redraw();
  EXPECT_FALSE(store.frame());  // cleared at once
  pass();
  EXPECT_FALSE(store.frame());
}

TEST_F(NativeSendAnchorRuleTest, ChangesWithinOnePassFoldIntoOneRecomputation) {
  store.setChatDraft("hello");
  redraw();
  pass();
  ASSERT_TRUE(store.frame());
  host.measures = 0;

  host.box = NativeComposerFrame{600, 640, 44, 44};  // the field grew a line
  rule->geometryChanged();
  EXPECT_FALSE(store.frame());  // no stale frame until the recomputation
  host.watch();
  rule->geometryChanged();
  host.watch();
  redraw();
  EXPECT_TRUE(rule->frameUpdateQueued());
  EXPECT_FALSE(store.frame());
  pass();
  EXPECT_EQ(host.measures, 1);
  EXPECT_EQ(store.frame(), (NativeComposerFrame{600, 640, 44, 44}));
}

TEST_F(NativeSendAnchorRuleTest, AnEmptyBoxOrAHiddenItemPublishesNothing) {
  store.setChatDraft("hello");
  const std::optional<NativeComposerFrame> boxes[] = {
      NativeComposerFrame{600, 700, 0, 44}, NativeComposerFrame{600, 700, 44, 0}, std::nullopt};
  for (const auto& box : boxes) {
    host.box = box;
    rule->geometryChanged();
    pass();
    EXPECT_FALSE(store.frame());
  }
}

TEST_F(NativeSendAnchorRuleTest, AHiddenPageOrAnotherTabPublishesNothing) {
  store.setChatDraft("hello");
  redraw();
  pass();
  ASSERT_TRUE(store.frame());
  // The composer has not redrawn yet: the rule asks the store itself.
  store.reading.brannockVisible = false;
  rule->geometryChanged();
  pass();
  EXPECT_FALSE(store.frame());
  redraw();
  pass();
  EXPECT_FALSE(store.frame());
}

TEST_F(NativeSendAnchorRuleTest, DismantleClearsTheFrameAndLeavesNoWatch) {
  store.setChatDraft("hello");
  redraw();
  pass();
  ASSERT_TRUE(store.frame());
  const std::function<void()> oldWatch = host.watch;
  rule->geometryChanged();  // a recomputation is queued
  rule->dismantle();
  EXPECT_FALSE(host.watch);
  EXPECT_FALSE(store.frame());
  const std::size_t writes = store.frames.size();
  oldWatch();  // a late notice of a watch the host kept
  pass();
  rule->update(true);
  pass();
  EXPECT_EQ(store.frames.size(), writes);
}

TEST_F(NativeSendAnchorRuleTest, MovingToAnotherParentReplacesTheWatches) {
  store.setChatDraft("hello");
  redraw();
  pass();
  rule->attachmentChanged();
  EXPECT_FALSE(store.frame());
  ASSERT_TRUE(host.watch);
  pass();
  EXPECT_TRUE(store.frame());
  host.box = NativeComposerFrame{10, 20, 44, 44};  // the window was resized
  host.watch();
  pass();
  EXPECT_EQ(store.frame(), (NativeComposerFrame{10, 20, 44, 44}));
}

}  // namespace

}  // namespace kw
