#include "app/surface/NativeBubbleModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

const BackendCapabilityOffer offerA{"screen", "offer-1"};
const BackendCapabilityOffer offerB{"screen", "offer-2"};

// A model with an offer whose open and answer each take a second of virtual
// time and fail while told to.
class OfferFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    model.setCapabilityOffer(offerA);
    model.openCapability = [this](std::string id) -> kw::Task<void> {
      opened.push_back(id);
      co_await kw::sleep(1s);
      if (openFails) throw std::runtime_error("open failed");
    };
    model.answerOffer = [this](BackendCapabilityOffer offer, bool accepted) -> kw::Task<void> {
      answers.emplace_back(offer, accepted);
      co_await kw::sleep(1s);
      if (answerFails) throw std::runtime_error("answer failed");
    };
    model.onCapabilityOfferFailure = [this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        failures.push_back(e.what());
      }
    };
  }

  void press(bool accepted) { presses.push_back(kw::spawn(executor, model.answerCapabilityOffer(accepted))); }

  kw::ManualExecutor executor;
  NativeBubbleModel model;
  bool openFails = false;
  bool answerFails = false;
  std::vector<std::string> opened;
  std::vector<std::pair<BackendCapabilityOffer, bool>> answers;
  std::vector<std::string> failures;
  std::vector<kw::TaskHandle<void>> presses;
};

TEST_F(OfferFixture, AcceptOpensThenAnswersAndClears) {
  press(true);
  executor.runUntilIdle();
  EXPECT_TRUE(model.capabilityOfferBusy());
  executor.advance(2s);
  EXPECT_EQ(opened, std::vector<std::string>{"screen"});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::pair(offerA, true));
  EXPECT_EQ(model.capabilityOffer(), std::nullopt);
  EXPECT_FALSE(model.capabilityOfferBusy());
  EXPECT_FALSE(model.offerActionApplied);
  EXPECT_TRUE(failures.empty());
}

TEST_F(OfferFixture, FailedOpenSendsNoAnswer) {
  openFails = true;
  press(true);
  executor.advance(5s);
  EXPECT_EQ(failures, std::vector<std::string>{"open failed"});
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(model.capabilityOffer(), offerA);
  EXPECT_FALSE(model.capabilityOfferBusy());
  EXPECT_FALSE(model.offerActionApplied);
}

TEST_F(OfferFixture, AnswerFailsThenSucceedsWithOneOpen) {
  answerFails = true;
  press(true);
  executor.advance(5s);
  EXPECT_EQ(failures, std::vector<std::string>{"answer failed"});
  EXPECT_EQ(model.capabilityOffer(), offerA);
  EXPECT_FALSE(model.capabilityOfferBusy());
  EXPECT_TRUE(model.offerActionApplied);

  answerFails = false;
  press(true);
  executor.advance(5s);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_EQ(model.capabilityOffer(), std::nullopt);
}

TEST_F(OfferFixture, DeclineNeverOpens) {
  press(false);
  executor.advance(5s);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].second);
  EXPECT_EQ(model.capabilityOffer(), std::nullopt);
}

TEST_F(OfferFixture, ReplacedOfferIsLeftAlone) {
  press(false);
  executor.advance(500ms);
  model.setCapabilityOffer(offerB);
  model.setCapabilityOfferBusy(true);  // whatever the new offer's flag holds stays
  executor.advance(5s);
  EXPECT_EQ(model.capabilityOffer(), offerB);
  EXPECT_TRUE(model.capabilityOfferBusy());

  // And a failing answer for a replaced offer leaves the flag as well.
  model.clearCapabilityOffer();
  SetUp();
  answerFails = true;
  press(true);
  executor.advance(1500ms);  // opened, answering
  model.setCapabilityOffer(offerB);
  executor.advance(5s);
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_TRUE(model.capabilityOfferBusy());
}

TEST_F(OfferFixture, PressesThatDoNothing) {
  press(true);
  executor.runUntilIdle();
  press(true);  // busy
  press(false);
  executor.advance(5s);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(answers.size(), 1u);

  SetUp();
  model.answerOffer = nullptr;
  int changes = 0;
  auto subscription = model.onChange([&] { ++changes; });
  press(true);
  executor.advance(5s);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(model.capabilityOfferBusy());
  EXPECT_EQ(opened.size(), 1u);
}

TEST(NativeBubbleModel, SegmentsAndNotices) {
  NativeBubbleModel model;
  model.beginSegment("Hello there.", false);
  EXPECT_EQ(model.mainText(), "");  // the reveal writes it
  model.setMainText("Hel");
  model.beginSegment("(quietly)", true);
  EXPECT_EQ(model.mainText(), "Hello there.");
  EXPECT_EQ(model.asideText(), "");
  model.setAsideText("(qui");
  model.beginSegment("Next line.", false);
  EXPECT_EQ(model.asideText(), "") << "a main segment empties the aside line, also over a pending aside";
  EXPECT_EQ(model.mainText(), "Hello there.");
  ASSERT_TRUE(model.pendingSegment);
  EXPECT_EQ(model.pendingSegment->text, "Next line.");

  model.setBondStage(BackendBondStage{1, 2, "friend"});
  model.setAgentHostApp("Terminal");
  model.setCapabilityOffer(offerA);
  model.spokenText = "Hello there. Next line.";
  model.showNotice("Back soon.");
  EXPECT_EQ(model.mainText(), "Back soon.");
  EXPECT_EQ(model.asideText(), "");
  EXPECT_EQ(model.spokenText, "");
  EXPECT_FALSE(model.pendingSegment);
  EXPECT_FALSE(model.agentHostApp());
  EXPECT_FALSE(model.capabilityOffer());
  EXPECT_TRUE(model.bondStage()) << "a notice keeps the bond box";
  EXPECT_FALSE(model.opensChat());
}

TEST(NativeBubbleModel, OpensChatOnlyWhenPlain) {
  NativeBubbleModel model;
  EXPECT_TRUE(model.opensChat());
  model.setAgentHostApp("Terminal");
  EXPECT_FALSE(model.opensChat());
  model.setAgentHostApp(std::nullopt);
  model.setCapabilityOffer(offerA);
  EXPECT_FALSE(model.opensChat());
}

TEST(NativeBubbleModel, HoldDurations) {
  NativeBubbleModel model;
  EXPECT_EQ(model.holdDuration(false), 2.6);  // nothing to read
  EXPECT_EQ(model.holdDuration(true), 4);
  model.setMainText("  Hi\n");
  EXPECT_DOUBLE_EQ(model.holdDuration(false), 3.2);  // 2.34 raised to the floor
  model.setMainText(std::string(20, 'a'));
  model.setAsideText("日本語です");  // scalars, not bytes: 25 in all
  EXPECT_DOUBLE_EQ(model.holdDuration(false), 2.2 + 0.07 * 25);
  model.setMainText(std::string(200, 'a'));
  EXPECT_EQ(model.holdDuration(false), 9);
  model.setBondStage(BackendBondStage{});
  EXPECT_EQ(model.holdDuration(true), 600);
}

TEST(NativeBubbleModel, PublishedWritesNotifyUntilCancelled) {
  NativeBubbleModel model;
  int changes = 0;
  auto subscription = model.onChange([&] { ++changes; });
  model.setHovered(true);
  model.setMainText("a");
  model.spokenText = "not published";
  model.bubbleFrame = {0, 0, 208, 80};
  EXPECT_EQ(changes, 2);
  subscription.cancel();
  model.setMainText("b");
  EXPECT_EQ(changes, 2);
}

}  // namespace

}  // namespace kw
