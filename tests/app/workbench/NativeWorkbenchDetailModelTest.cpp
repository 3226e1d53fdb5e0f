#include "app/workbench/NativeWorkbenchDetailModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "tests/app/detail/FakeDetailStore.h"

namespace kw {

namespace {

using testing::FakeDetailStore;
using State = NativeWorkbenchDetailModel::State;

NativeWorkbenchDetail matter(const char* id) {
  return NativeWorkbenchDetail::makeMatter(JSONValue::object({{"id", JSONValue(id)}, {"name", JSONValue("Report")}}));
}
NativeWorkbenchDetail record(const char* id) { return NativeWorkbenchDetail::makeRecord(id); }

std::vector<std::string> ids(const std::vector<NativeWorkbenchDetailLayer>& layers) {
  std::vector<std::string> result;
  for (const auto& layer : layers) result.push_back(layer.id);
  return result;
}

class NativeWorkbenchDetailModelTest : public ::testing::Test {
 public:
  // Public: the table of the focus test reaches in from its lambdas.
  ManualExecutor executor;
  FakeDetailStore store;
  NativeWorkbenchNavigation& navigation = store.navigation;
  std::unique_ptr<NativeWorkbenchDetailModel> model;

  void SetUp() override {
    model = std::make_unique<NativeWorkbenchDetailModel>(store, executor);
    model->appear();
    executor.runUntilIdle();
  }
  void TearDown() override { model.reset(); }

};

TEST_F(NativeWorkbenchDetailModelTest, PushesAndBothBacksDrawTheLayersFromTheStack) {
  navigation.openDetail(matter("m-1"));
  auto layers = model->layers(false);
  EXPECT_EQ(ids(layers), std::vector<std::string>{"0:matter:m-1"});
  EXPECT_EQ(layers[0].pageID, "m-1");
  EXPECT_TRUE(layers[0].top && layers[0].interactive);
  EXPECT_FALSE(model->showsBackOneLevel());
  EXPECT_EQ(model->state(), State::open);

  navigation.openDetail(record("c-1"));
  layers = model->layers(false);
  ASSERT_EQ(ids(layers), (std::vector<std::string>{"0:matter:m-1", "1:record:c-1"}));
  EXPECT_FALSE(layers[0].top || layers[0].interactive);
  EXPECT_EQ(layers[0].opacity, 0);
  EXPECT_EQ(layers[0].offset, -0.25);
  EXPECT_EQ(model->layers(true)[0].offset, 0) << "reduced motion: no offset, still transparent";
  EXPECT_EQ(model->layers(true)[0].opacity, 0);
  EXPECT_TRUE(layers[1].top && layers[1].interactive);
  EXPECT_EQ(layers[1].opacity, 1);
  EXPECT_EQ(layers[1].offset, 0);
  EXPECT_TRUE(model->showsBackOneLevel());

  model->backOneLevel();
  EXPECT_EQ(ids(model->layers(false)), std::vector<std::string>{"0:matter:m-1"});

  // Back closes the whole stack; its layer stays drawn, inert, while the
  // host slides it out.
  navigation.openDetail(record("c-1"));
  model->close();
  EXPECT_TRUE(navigation.detailPath().get().empty());
  EXPECT_EQ(model->state(), State::closing);
  layers = model->layers(false);
  EXPECT_EQ(ids(layers), (std::vector<std::string>{"0:matter:m-1", "1:record:c-1"}));
  EXPECT_FALSE(layers[1].interactive);
  EXPECT_FALSE(model->interactive());

  // A new stack replaces the retained one at once.
  navigation.openDetail(record("c-2"));
  EXPECT_EQ(ids(model->layers(false)), std::vector<std::string>{"0:record:c-2"});
}

TEST_F(NativeWorkbenchDetailModelTest, TheSameRecordTwiceGivesTwoLayersAndAMatterWithoutIDKeepsItsKind) {
  navigation.openDetail(record("c-1"));
  navigation.openDetail(record("c-1"));
  const auto layers = model->layers(false);
  EXPECT_EQ(ids(layers), (std::vector<std::string>{"0:record:c-1", "1:record:c-1"}));
  EXPECT_EQ(layers[0].pageID, layers[1].pageID);

  EXPECT_EQ(nativeWorkbenchDetailLayerID(2, NativeWorkbenchDetail::makeMatter(JSONValue::object({{"id", JSONValue(5)}}))),
            "2:matter:");
  EXPECT_EQ(nativeWorkbenchDetailPageID(NativeWorkbenchDetail::makeMatter(JSONValue())), "");
}

TEST_F(NativeWorkbenchDetailModelTest, TheExitCommandAndBackRespectTheBusyFlag) {
  const struct {
    int pages;
    bool busy;
    std::size_t afterExit;
    std::size_t afterBack;
  } cases[] = {
      {1, false, 0, 0},
      {2, false, 1, 0},
      {3, false, 2, 0},
      {1, true, 1, 1},
      {2, true, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + (c.busy ? " pages, busy" : " pages"));
    const auto openPages = [&] {
      navigation.setDetailBusy(false);
      navigation.setDetailPath({});
      for (int i = 0; i < c.pages; ++i) navigation.openDetail(record("c"));
      navigation.setDetailBusy(c.busy);
    };
    openPages();
    EXPECT_EQ(model->headerEnabled(), !c.busy);
    model->exitCommand();
    EXPECT_EQ(navigation.detailPath().get().size(), c.afterExit);
    openPages();
    model->close();
    EXPECT_EQ(navigation.detailPath().get().size(), c.afterBack);
  }
}

TEST_F(NativeWorkbenchDetailModelTest, ANewDataSourceDropsTheRetainedStack) {
  navigation.openDetail(matter("m-1"));
  model->close();
  ASSERT_EQ(model->state(), State::closing);
  store.change([](NativeDetailReading& r) { ++r.dataGeneration; });
  executor.runUntilIdle();
  EXPECT_EQ(model->state(), State::empty);
  EXPECT_TRUE(model->layers(false).empty());
  EXPECT_EQ(model->dataGeneration(), 1);

  // An open stack: the store empties it when the source changes, and
  // nothing of it stays drawn.
  navigation.openDetail(matter("m-1"));
  navigation.openDetail(record("c-1"));
  executor.runUntilIdle();
  ASSERT_EQ(model->focusedReturnDepth(), 1u);
  store.change([](NativeDetailReading& r) { ++r.dataGeneration; });
  navigation.resetPresentation();
  executor.runUntilIdle();
  EXPECT_EQ(model->state(), State::empty);
  EXPECT_EQ(model->focusedReturnDepth(), std::nullopt);
}

TEST_F(NativeWorkbenchDetailModelTest, FocusGoesToTheTopBackButtonAfterOneTurn) {
  navigation.openDetail(matter("m-1"));
  EXPECT_EQ(model->focusedReturnDepth(), std::nullopt) << "not before the layer is laid out";
  executor.runUntilIdle();
  EXPECT_EQ(model->focusedReturnDepth(), 0u);
  navigation.openDetail(record("c-1"));
  executor.runUntilIdle();
  EXPECT_EQ(model->focusedReturnDepth(), 1u);
  model->backOneLevel();
  executor.runUntilIdle();
  EXPECT_EQ(model->focusedReturnDepth(), 0u);
  // Another page at the same depth: the depth stays, the revision tells the
  // view to move the focus to the new layer's button.
  const auto revision = model->focusRevision();
  navigation.setDetailPath({matter("m-2")});
  executor.runUntilIdle();
  EXPECT_EQ(model->focusedReturnDepth(), 0u);
  EXPECT_EQ(model->focusRevision(), revision + 1);
  model->close();
  executor.runUntilIdle();
  EXPECT_EQ(model->focusedReturnDepth(), std::nullopt);
}

// What happens between the push and the focus task's resumption.
TEST_F(NativeWorkbenchDetailModelTest, TheFocusTaskGivesUpWhenAnythingChangedUnderIt) {
  const struct {
    const char* name;
    std::function<void(NativeWorkbenchDetailModelTest&)> meanwhile;
    std::optional<std::size_t> focus;
  } cases[] = {
      {"cancelled: the view left the screen", [](auto& t) { t.model->disappear(); }, 0},
      {"the stack changed: the newer task focuses its own top",
       [](auto& t) { t.navigation.openDetail(record("c-2")); }, 2},
      {"the data source changed", [](auto& t) { t.store.change([](NativeDetailReading& r) { ++r.dataGeneration; }); },
       std::nullopt},
      {"the window was hidden", [](auto& t) { t.store.change([](NativeDetailReading& r) { r.workspaceVisible = false; }); },
       0},
      {"a page turned busy", [](auto& t) { t.navigation.setDetailBusy(true); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.reading = {};
    store.reading.isConnected = true;
    store.reading.workspaceVisible = true;
    navigation.setDetailBusy(false);
    navigation.setDetailPath({});
    model = std::make_unique<NativeWorkbenchDetailModel>(store, executor);
    navigation.openDetail(matter("m-1"));
    model->appear();
    executor.runUntilIdle();
    ASSERT_EQ(model->focusedReturnDepth(), 0u);

    const auto revision = model->focusRevision();
    navigation.openDetail(record("c-1"));
    // Runs after the task's first step, before its resumption.
    executor.post([&] { c.meanwhile(*this); });
    executor.runUntilIdle();
    EXPECT_EQ(model->focusedReturnDepth(), c.focus);
    // Only a task that gave the focus raises the revision.
    EXPECT_EQ(model->focusRevision() != revision, c.focus == 2u);
  }
}

}  // namespace

}  // namespace kw
