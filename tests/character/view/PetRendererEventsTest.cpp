// Body events: stamping, snapshot statuses, order and delivery.
#include <gtest/gtest.h>

#include "tests/character/view/ViewFixture.h"

namespace kw::viewtest {
namespace {

TEST(PetRendererEvents, ViewEventsAreStampedWithPersonaAndMood) {
  // Without a director: the starting persona and the view's mood.
  ViewFixture broken;
  broken.rules = JSONValue::object({});
  auto view = broken.make();
  view->setRenderFPS(30);
  PetRendererProbe(*view).flush();  // what a frame would do
  ASSERT_EQ(broken.events.size(), 2u);
  EXPECT_EQ(broken.events[0].event, "pet.rules");
  EXPECT_FALSE(broken.events[0].mode);
  EXPECT_FALSE(broken.events[0].stage);
  EXPECT_EQ(broken.events[1].mode, "cool-tsun");
  EXPECT_EQ(broken.events[1].stage, "neutral:medium");

  // With a director: its shown persona and its body mood.
  ViewFixture f;
  auto loaded = f.make();
  loaded->setMood("warm", "strong");
  loaded->setRenderFPS(30);
  PetRendererProbe(*loaded).flush();
  EXPECT_EQ(f.delivered("pet.frame_rate").at(0).stage, "warm:strong");
  EXPECT_EQ(loaded->bodyEventContext(), std::make_pair(std::string("cool-tsun"), std::string("warm:strong")));
}

TEST(PetRendererEvents, PersonaContextSwitchesAtTheTransitionsSwitchPoint) {
  ViewFixture f;
  f.rule("personaTransition") = JSONValue::object({{"duration", 1.6}, {"switchAt", 0.8}});
  auto view = f.make();
  view->setRelationshipStyle(std::nullopt);  // the first call takes effect at once
  EXPECT_EQ(view->bodyEventContext()->first, "cool-tsun");
  view->setRelationshipStyle("boyish");  // later calls blend over the transition
  EXPECT_EQ(view->bodyEventContext()->first, "cool-tsun");
  for (int i = 0; i < 45; ++i) f.frame(*view);  // 0.75 s
  EXPECT_EQ(view->bodyEventContext()->first, "cool-tsun");
  for (int i = 0; i < 6; ++i) f.frame(*view);
  EXPECT_EQ(view->bodyEventContext()->first, "boyish");
  ASSERT_FALSE(f.delivered("pet.transition").empty());
}

TEST(PetRendererEvents, SnapshotStatusFollowsTheViewsState) {
  struct Case {
    const char* name;
    std::function<void(PetRenderer&, PetRendererProbe&)> setUp;
    std::string status;
  };
  const Case cases[] = {
      {"dragged while away",
       [](PetRenderer&, PetRendererProbe& p) {
         p.dragging() = true;
         p.userAway() = true;
       },
       "dragging"},
      {"away and speaking",
       [](PetRenderer&, PetRendererProbe& p) {
         p.userAway() = true;
         p.speechActive() = true;
       },
       "away"},
      {"dozing", [](PetRenderer& v, PetRendererProbe&) { v.playBeat("doze"); }, "dozing"},
      {"speaking", [](PetRenderer& v, PetRendererProbe&) { v.setSpeechActive(true); }, "speaking"},
      {"thinking", [](PetRenderer& v, PetRendererProbe&) { v.setThinking(true); }, "thinking"},
      {"a beat", [](PetRenderer& v, PetRendererProbe&) { v.playBeat("squint"); }, "reaction"},
      {"a reaction pose", [](PetRenderer& v, PetRendererProbe&) { v.setReaction("greet_back"); }, "reaction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    auto view = f.make();
    PetRendererProbe probe(*view);
    c.setUp(*view, probe);
    f.events.clear();
    // The director writes a snapshot once a minute of its own time.
    view->renderFrame(61, true);
    const auto snapshots = f.delivered("pet.snapshot");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].status, c.status);
  }
  // Nothing of the table applies: the director's own status stands.
  ViewFixture f;
  auto view = f.make();
  view->renderFrame(61, true);
  ASSERT_EQ(f.delivered("pet.snapshot").size(), 1u);
  EXPECT_EQ(f.delivered("pet.snapshot")[0].status, "rest");
}

TEST(PetRendererEvents, EventsWaitForAHandlerAndArriveInOrder) {
  ViewFixture f;
  auto view = f.make(1, /*listen=*/false);
  PetRendererProbe probe(*view);
  view->setRenderFPS(30);
  for (int i = 0; i < 3; ++i) f.frame(*view);
  view->setRenderFPS(60);
  const std::size_t waiting = probe.bodyEvents().size();
  ASSERT_GE(waiting, 3u);
  std::vector<std::string> names;
  view->setOnBodyEvent(
      [&names](const NativePetBodyEvent& event) { names.push_back(event.event + event.kind.value_or("")); });
  ASSERT_EQ(names.size(), waiting);
  EXPECT_TRUE(names.front().starts_with("pet.rules"));
  EXPECT_EQ(names[1], "pet.frame_ratefps:30");
  EXPECT_EQ(names.back(), "pet.frame_ratefps:60");
  EXPECT_TRUE(probe.bodyEvents().empty());
}

TEST(PetRendererEvents, AFramesOwnEventsComeBeforeTheDirectorsOfThatFrame) {
  ViewFixture f;
  auto view = f.make();
  f.events.clear();
  view->setAdaptiveRendering();  // 30, waiting for the next flush
  view->playBeat("squint");      // a reaction, waiting too
  // While away the next frame's budget records 15 inside the frame; the
  // director's snapshot of that frame's long step comes after it.
  PetRendererProbe(*view).userAway() = true;
  view->renderFrame(61, true);
  std::vector<std::string> names;
  for (const auto& event : f.events) names.push_back(event.event + ":" + event.kind.value_or(""));
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "pet.frame_rate:fps:30");
  EXPECT_EQ(names[1], "pet.reaction:squint");
  EXPECT_TRUE(names[2].starts_with("pet.frame_rate:")) << names[2];
  const auto snapshot =
      std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("pet.snapshot"); });
  ASSERT_NE(snapshot, names.end());
  EXPECT_GT(snapshot - names.begin(), 2);
}

TEST(PetRendererEvents, PendingEventsAreBoundedWithoutAHandler) {
  ViewFixture f;
  auto view = f.make(1, /*listen=*/false);
  PetRendererProbe probe(*view);
  probe.flush();  // what the director has so far joins the list
  for (int i = 0; i < 1100; ++i) probe.recordBody(NativePetBodyEvent("pet.test", "debug", std::to_string(i)));
  probe.flush();
  ASSERT_EQ(probe.bodyEvents().size(), 1024u);
  EXPECT_EQ(probe.bodyEvents().back().kind, "1099");
  EXPECT_EQ(probe.bodyEvents().front().kind, std::to_string(1100 - 1024));
}

}  // namespace
}  // namespace kw::viewtest
