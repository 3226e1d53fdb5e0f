#include "app/stage/NativeBubbleStage.h"

#include <gtest/gtest.h>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

using Strings = std::vector<std::string>;

class FakeBubbleSurface final : public NativeBubbleSurface {
 public:
  bool chips = false;
  double hover = 0;
  Strings calls;
  void showBubblePanel() override { calls.push_back("show"); }
  void hideBubblePanel() override { calls.push_back("hide"); }
  void positionBubble() override {}
  bool suggestionsVisible() const override { return chips; }
  double lastHover() const override { return hover; }
  void hideChips() override { chips = false; }
};

class BubbleStage : public ::testing::Test {
 protected:
  BubbleStage() {
    subscription = model.onChange([this] { texts.push_back(model.mainText() + "|" + model.asideText()); });
    stage.logOffer = [this](kw::JSONValue::Object record) { offers.push_back(kw::writeJSON(kw::JSONValue(record))); };
    stage.settleDismissedDelivery = [this] { settled++; };
  }
  double uptime() const { return kw::secondsFromDuration(executor.now().time_since_epoch()); }
  void advance(double seconds) { executor.advance(kw::durationFromSeconds(seconds)); }
  // Seconds until the bubble hides, in steps of 0.05 s.
  double timeToHide() {
    const double start = uptime();
    while (surface.calls.empty() || surface.calls.back() != "hide") {
      advance(0.05);
      if (uptime() - start > 1000) return -1;
    }
    return uptime() - start;
  }

  kw::ManualExecutor executor;
  NativeBubbleModel model;
  FakeBubbleSurface surface;
  NativeBubbleStage stage{executor, model, surface};
  Strings texts;  // main|aside after each change of the model
  Strings offers;
  int settled = 0;
  NativeBubbleModel::Subscription subscription;
};

TEST_F(BubbleStage, RevealTypesOverTheDurationAndResumesFromWhatIsShown) {
  stage.revealBubble("One two three four", false, 1);
  executor.runUntilIdle();
  EXPECT_EQ(model.mainText(), "One");
  advance(0.3);
  EXPECT_EQ(model.mainText(), "One two");
  advance(0.75);
  EXPECT_EQ(model.mainText(), "One two three four");
  EXPECT_FALSE(stage.revealing());

  // The same line again, with its first half on screen: typing goes on
  // from there instead of starting over.
  model.pendingSegment.reset();
  model.setMainText("One two");
  texts.clear();
  stage.revealBubble("One two three four", false, 1);
  executor.runUntilIdle();
  EXPECT_EQ(model.mainText(), "One two three");
  advance(0.55);
  EXPECT_EQ(model.mainText(), "One two three four");
}

TEST_F(BubbleStage, OneStepNoDurationOrElapsedShowTheWholeSegmentAtOnce) {
  for (auto [text, duration] :
       std::vector<std::pair<std::string, double>>{{"Single", 3}, {"Two words", 0}, {"Two words", -1}}) {
    SCOPED_TRACE(text + " " + std::to_string(duration));
    model.pendingSegment.reset();
    model.setMainText("");
    stage.revealBubble(text, false, duration);
    executor.runUntilIdle();
    EXPECT_EQ(model.mainText(), text);
    EXPECT_FALSE(stage.revealing());
  }
}

TEST_F(BubbleStage, AnAsideKeepsTheMainTextAndAMainSegmentClearsTheAside) {
  stage.revealBubble("Main", false, 0);
  stage.revealBubble("aside", true, 0);
  executor.runUntilIdle();
  EXPECT_EQ(model.mainText() + "|" + model.asideText(), "Main|aside");
  stage.revealBubble("Next", false, 0);
  executor.runUntilIdle();
  EXPECT_EQ(model.mainText() + "|" + model.asideText(), "Next|");
}

TEST_F(BubbleStage, HoldsByTextPreviewAndBondStage) {
  model.setMainText(std::string(20, 'a'));  // 2.2 + 1.4
  stage.holdBubble(false);
  EXPECT_NEAR(timeToHide(), 3.6, 0.05);
  surface.calls.clear();
  stage.holdBubble(true);
  EXPECT_NEAR(timeToHide(), 4, 0.05);
  surface.calls.clear();
  model.setBondStage(BackendBondStage{});
  stage.holdBubble(false);
  advance(599.9);
  EXPECT_TRUE(surface.calls.empty());
  advance(0.2);
  EXPECT_EQ(surface.calls, Strings{"hide"});
}

TEST_F(BubbleStage, ChipsHoldAtLeastTwelveSecondsPausedByHover) {
  model.setMainText("Hi");
  surface.chips = true;
  stage.holdBubble(false);
  EXPECT_NEAR(timeToHide(), 12, 0.11);

  // Two seconds of hovering add two seconds.
  surface.chips = true;
  surface.calls.clear();
  stage.holdBubble(false);
  advance(5);
  for (int i = 0; i < 20; ++i) {
    surface.hover = uptime();
    advance(0.1);
  }
  EXPECT_NEAR(timeToHide(), 7, 0.11);

  // A cancelled hold hides nothing.
  surface.calls.clear();
  stage.holdBubble(false);
  stage.holdBubble(false);
  advance(3);
  stage.hideBubble("expired", "withdrawn");
  surface.calls.clear();
  advance(30);
  EXPECT_TRUE(surface.calls.empty());
}

TEST_F(BubbleStage, EachShownOfferIsLoggedOnceWithItsStageAndKey) {
  stage.beginOffer("op-1", std::nullopt);
  stage.offerShown({"answer", "tease"});
  const std::string id = *stage.offerID();
  stage.offerShown({"answer", "tease"});  // shown again: same offer
  EXPECT_EQ(*stage.offerID(), id);
  stage.hideBubble("answered:tease", "selected");
  stage.hideBubble("expired", "withdrawn");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(kw::parseJSON(offers[0]),
            kw::parseJSON(R"({"operationId":")" + id +
                          R"(","kind":"answer:tease","status":"answered:tease",)"
                          R"("stage":"user_chat","reason":"selected","idempotencyKey":"op-1"})"));

  // An offer cleared before it showed writes nothing.
  stage.beginOffer("delivery-1", "proactive");
  stage.beginOffer("delivery-2", "character");
  EXPECT_EQ(offers.size(), 1u);

  // Dismissed chips of a proactive delivery are settled; of another kind not.
  stage.offerShown({"thank"});
  surface.chips = true;
  stage.clearReplySuggestions("dismissed", "withdrawn");
  EXPECT_EQ(settled, 0);
  EXPECT_NE(offers.back().find(R"("stage":"proactive")"), std::string::npos);
  EXPECT_NE(offers.back().find(R"("idempotencyKey":"delivery-2")"), std::string::npos);
  stage.beginOffer("delivery-3", "proactive");
  stage.offerShown({"thank"});
  surface.chips = true;
  stage.clearReplySuggestions("dismissed", "withdrawn");
  EXPECT_EQ(settled, 1);
  EXPECT_EQ(offers.size(), 3u);
}

}  // namespace

}  // namespace kw
