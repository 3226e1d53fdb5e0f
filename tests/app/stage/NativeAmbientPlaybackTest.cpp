// Ambient playback in virtual time, with the real speech output and bubble
// model over a scripted store and stage: the refusals, agent waits, bond
// stages and capability offers, and the one outcome every playback answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/stage/NativeAmbientPlayback.h"
#include "backend/failure/BackendFailure.h"
#include "platform/fake/FakeAudioOutput.h"
#include "platform/fake/FakeSystemVoice.h"
#include "support/async/Clock.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using kw::BackendBondStage;
using kw::BackendCapabilityOffer;
using kw::BackendDelivery;
using Wait = NativeAmbientPlayback::AgentWait;

class AmbientPlayback : public ::testing::Test {
 protected:
  // `heard`: the speech output voices its lines with the system voice into
  // speakers of the test's own; otherwise it has neither and shows them.
  explicit AmbientPlayback(bool heard = false)
      : speech(executor, {[this] { return quiet; }, {}}, {}, heard ? speakers() : NativeSpeech::Playback{}) {
    NativeAmbientPlayback::Store store;
    store.quiet = [this] { return quiet; };
    store.userAway = [this] { return away; };
    store.brannockOnStage = [this] { return onStage; };
    store.capabilityIsEnabled = [this](const std::string& id) { return enabled.count(id) > 0; };
    store.agentWaitPresentation = [this](const BackendDelivery&) { return wait; };
    store.session = [this] {
      NativeAmbientPlayback::Session current;
      current.identity = session;
      current.answerOffer = [this](BackendCapabilityOffer offer, bool accepted) -> kw::Task<void> {
        calls.push_back("answer " + offer.offerId + (accepted ? " accepted" : " declined"));
        co_await kw::sleep(1s);
        if (answerFails) throw kw::NativeError("offer_answer_failed");
      };
      return current;
    };
    store.enableOptionalCapability = [this](std::string id) -> kw::Task<void> {
      calls.push_back("enable " + id);
      co_return;
    };
    store.showError = [this](std::exception_ptr error, const std::string& stage) {
      try {
        std::rethrow_exception(error);
      } catch (const kw::NativeError& native) {
        calls.push_back("error " + stage + " " + native.message());
      }
    };
    store.finishChatPlayback = [this](const std::string& id) { calls.push_back("chat playback ends " + id); };

    NativeAmbientPlayback::Stage stage;
    stage.stopping = [this] { return stopping; };
    stage.petVisible = [this] { return visible; };
    stage.rendererFailed = [this] { return rendererFailed; };
    stage.endThinking = [this] { calls.push_back("thinking off"); };
    stage.clearCoax = [this] { calls.push_back("coax cleared"); };
    stage.playPetBeat = [this](const std::string& beat) { calls.push_back("beat " + beat); };
    stage.applySpeechMood = [this](const std::optional<std::string>& mood) {
      calls.push_back("speech mood " + mood.value_or("nil"));
    };
    stage.setBubbleIgnoresMouse = [this](bool ignores) { calls.push_back(ignores ? "clicks pass" : "clicks taken"); };
    stage.beginReplySuggestions = [this](const std::string& id, const BackendDelivery&) {
      calls.push_back("suggestions " + id);
    };
    stage.openAgentHost = [this](const std::string& host) { calls.push_back("open " + host); };
    playback.emplace(executor, speech, bubble, std::move(store), std::move(stage));

    // What the rest of the application reports back, as it does.
    speech.onCompleted = [this](bool) { playback->speechCompleted(); };
    speech.onStopped = [this] {
      playback->speechStopped();
      playback->bubbleHidden();
    };
  }

  NativeSpeech::Playback speakers() {
    return {.voice = std::make_shared<platform::FakeSystemVoice>(),
            .output = std::make_shared<platform::FakeAudioOutput>(
                [this] { return kw::secondsFromDuration(executor.now().time_since_epoch()); }),
            .placeholderSound = {},
            .speechFolder = {},
            .worker = &executor,
            .settings = {},
            .language = [] { return std::string("en-US"); }};
  }

  static BackendDelivery delivery(const std::string& mode = "proactive_note") {
    BackendDelivery made;
    made.candidateId = "cand-1";
    made.mode = mode;
    made.text = "Time for a short break.";
    return made;
  }

  kw::TaskHandle<std::string> play(BackendDelivery made) {
    auto handle = kw::spawn(executor, playback->playDelivery(std::move(made), [this] {
      started += 1;
      return stillCurrent;
    }));
    executor.runUntilIdle();
    return handle;
  }

  kw::ManualExecutor executor;
  bool quiet = false, away = false, onStage = false, stopping = false, visible = true, rendererFailed = false;
  bool stillCurrent = true, answerFails = false;
  int started = 0;
  std::set<std::string> enabled;
  Wait wait;
  std::shared_ptr<int> session = std::make_shared<int>(1);
  std::vector<std::string> calls;
  NativeSpeech speech;
  NativeBubbleModel bubble;
  std::optional<NativeAmbientPlayback> playback;
};

TEST_F(AmbientPlayback, EachRefusalAnswersRejectedAndShowsNothing) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases{
      {"quitting", [this] { stopping = true; }},
      {"quiet", [this] { quiet = true; }},
      {"panel hidden", [this] { visible = false; }},
      {"user away", [this] { away = true; }},
      {"on another stage", [this] { onStage = true; }},
      {"renderer failed", [this] { rendererFailed = true; }},
      {"speaking", [this] { speech.speak("Something else first.", std::nullopt, std::nullopt, false, {}); }},
      {"bond stage shown",
       [this] {
         bubble.setBondStage(BackendBondStage{1, 2, "friend"});
       }},
  };
  for (const auto& [name, arrange] : cases) {
    SCOPED_TRACE(name);
    stopping = quiet = away = onStage = rendererFailed = false;
    visible = true;
    speech.stop();
    bubble.setBondStage(std::nullopt);
    calls.clear();
    started = 0;
    arrange();
    const bool wasSpeaking = speech.speaking();
    auto answer = play(delivery());
    ASSERT_TRUE(answer.isDone());
    EXPECT_EQ(answer.get(), "rejected");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(started, 0) << "the player's record is not marked started";
    EXPECT_EQ(speech.speaking(), wasSpeaking);
    EXPECT_FALSE(playback->playing());
  }

  BackendDelivery silent = delivery();
  silent.text.reset();
  EXPECT_EQ(play(silent).get(), "rejected");
}

TEST_F(AmbientPlayback, ALineIsSpokenHeldAndAnsweredOnceWhenTheBubbleHides) {
  BackendDelivery made = delivery("mention_feed");
  made.presenceIntent = "cheerful";
  made.mood = "calm";
  auto answer = play(made);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(speech.speaking());
  EXPECT_EQ(bubble.spokenText, "Time for a short break.");
  EXPECT_EQ(calls, (std::vector<std::string>{"thinking off", "coax cleared", "beat star", "clicks pass",
                                             "suggestions cand-1", "speech mood cheerful"}));

  executor.advance(10s);
  EXPECT_FALSE(speech.speaking()) << "speech completed";
  EXPECT_FALSE(answer.isDone()) << "the bubble's hold is part of the playback";
  EXPECT_EQ(play(delivery()).get(), "rejected") << "another line waits for this one";

  playback->bubbleHidden();
  executor.runUntilIdle();
  EXPECT_EQ(answer.get(), "played");
  playback->bubbleHidden();
  playback->finish("rejected");
  executor.runUntilIdle();
  EXPECT_FALSE(playback->playing());
}

TEST_F(AmbientPlayback, AgentWaitsDeferUnlessPresentedWithTheHostsButton) {
  for (const auto kind : {Wait::Kind::stale, Wait::Kind::hostFrontmost}) {
    wait = {kind, std::nullopt};
    EXPECT_EQ(play(delivery("agent_waiting")).get(), "deferred");
  }
  EXPECT_TRUE(calls.empty());

  wait = {Wait::Kind::present, std::string("com.example.Terminal")};
  auto answer = play(delivery("agent_waiting"));
  EXPECT_EQ(bubble.agentHostApp(), std::optional<std::string>("com.example.Terminal"));
  EXPECT_NE(std::find(calls.begin(), calls.end(), "clicks taken"), calls.end()) << "its button must be clickable";
  ASSERT_TRUE(bubble.onOpenAgent);
  bubble.onOpenAgent();
  EXPECT_EQ(calls.back(), "open com.example.Terminal");
  speech.stop();
  executor.runUntilIdle();
  EXPECT_EQ(answer.get(), "cancelled");
}

TEST_F(AmbientPlayback, ABondStageEndsThePlaybackAtCompletionAndStaysUp) {
  BackendDelivery made = delivery();
  made.bondStage = BackendBondStage{3, 4, "close_friend"};
  auto answer = play(made);
  EXPECT_TRUE(bubble.bondStage());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "clicks taken"), 1);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("sugg", 0) == 0; }), 0);
  executor.advance(10s);
  EXPECT_EQ(answer.get(), "played");
  EXPECT_TRUE(bubble.bondStage()) << "the bubble waits for the user's answer";
  EXPECT_FALSE(playback->playing());
}

TEST_F(AmbientPlayback, AnOfferAlreadyOnIsAnsweredWithoutSpeaking) {
  struct Case {
    bool current;
    bool fails;
    const char* outcome;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases{
      {true, false, "played", {"answer offer-7 accepted"}},
      {false, false, "cancelled", {"answer offer-7 accepted"}},
      {true, true, "rejected", {"answer offer-7 accepted", "error play_ambient_text offer_answer_failed"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    stillCurrent = c.current;
    answerFails = c.fails;
    enabled = {"calendar"};
    BackendDelivery made = delivery();
    made.capabilityOffer = BackendCapabilityOffer{"calendar", "offer-7"};
    auto answer = play(made);
    EXPECT_FALSE(speech.speaking());
    executor.advance(1s);
    EXPECT_EQ(answer.get(), c.outcome);
    EXPECT_EQ(calls, c.calls);
    EXPECT_TRUE(bubble.spokenText.empty());
  }
}

TEST_F(AmbientPlayback, AnOfferThatIsOffShowsAfterSpeakingAndRefusesAnotherBinding) {
  BackendDelivery made = delivery();
  made.capabilityOffer = BackendCapabilityOffer{"calendar", "offer-8"};
  auto answer = play(made);
  ASSERT_TRUE(bubble.capabilityOffer());
  EXPECT_EQ(bubble.capabilityOffer()->offerId, "offer-8");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "clicks taken"), calls.end());
  for (const std::string& call : calls) EXPECT_NE(call.rfind("suggestions", 0), 0u) << call;

  // The user's answer goes through the session of the playback, and only
  // while the store is still bound to it.
  calls.clear();
  auto accepted = kw::spawn(executor, bubble.answerOffer(*bubble.capabilityOffer(), true));
  executor.advance(1s);
  accepted.get();
  EXPECT_EQ(calls, (std::vector<std::string>{"answer offer-8 accepted"}));
  session = std::make_shared<int>(2);
  const auto expectMismatch = [this](kw::Task<void> task) {
    auto refused = kw::spawn(executor, std::move(task));
    executor.runUntilIdle();
    try {
      refused.get();
      ADD_FAILURE() << "a rebound profile's offer was acted on";
    } catch (const kw::BackendFailure& failure) {
      EXPECT_EQ(failure.code(), "binding_mismatch");
    }
  };
  expectMismatch(bubble.answerOffer(*bubble.capabilityOffer(), false));
  expectMismatch(bubble.openCapability("calendar"));
  EXPECT_EQ(calls.size(), 1u);
  speech.stop();
  executor.runUntilIdle();
  EXPECT_EQ(answer.get(), "cancelled");
}

TEST_F(AmbientPlayback, CancellingTheWaitStopsSpeechOnlyForItsOwnPlayback) {
  // Midway through the speech.
  auto first = play(delivery());
  first.cancel();
  executor.runUntilIdle();
  EXPECT_EQ(first.get(), "cancelled");
  EXPECT_FALSE(speech.speaking());
  EXPECT_FALSE(playback->playing());

  // During the hold, after speech completed.
  auto second = play(delivery());
  executor.advance(10s);
  second.cancel();
  executor.runUntilIdle();
  EXPECT_EQ(second.get(), "cancelled");
  EXPECT_FALSE(playback->playing());

  // A cancellation after the end changes nothing, not even a newer line.
  auto third = play(delivery());
  playback->bubbleHidden();
  executor.runUntilIdle();
  EXPECT_EQ(third.get(), "cancelled") << "hidden while still speaking";
  speech.stop();
  auto fourth = play(delivery());
  third.cancel();
  executor.runUntilIdle();
  EXPECT_TRUE(playback->playing());
  EXPECT_TRUE(speech.speaking());
  speech.stop();
  executor.runUntilIdle();
  EXPECT_EQ(fourth.get(), "cancelled");
}

TEST_F(AmbientPlayback, ALineTheSpeechOutputDidNotCountAsPlayedEndsRejected) {
  auto answer = play(delivery());
  // Reported complete before the speech output played anything.
  playback->speechCompleted();
  playback->bubbleHidden();
  executor.runUntilIdle();
  EXPECT_EQ(answer.get(), "rejected");
}

class HeardAmbientPlayback : public AmbientPlayback {
 protected:
  HeardAmbientPlayback() : AmbientPlayback(true) {}
};

// Without an on-device voice the system voice says the line: it was heard,
// so it played.
TEST_F(HeardAmbientPlayback, ALineSpokenByTheSystemVoiceEndsPlayed) {
  auto answer = play(delivery());
  EXPECT_TRUE(speech.speaking());
  executor.advance(10s);
  ASSERT_FALSE(speech.speaking());
  EXPECT_EQ(speech.lastPlaybackSource(), "system");
  playback->bubbleHidden();
  executor.runUntilIdle();
  EXPECT_EQ(answer.get(), "played");
}

TEST_F(AmbientPlayback, AChatReplysPlaybackEndsOnlyForItsOwnID) {
  playback->playbackID = "op-1";
  playback->finishPlayback(std::nullopt);
  playback->finishPlayback(std::string("op-2"));
  EXPECT_EQ(playback->playbackID, std::optional<std::string>("op-1"));
  playback->finishPlayback(std::string("op-1"));
  EXPECT_FALSE(playback->playbackID);
  EXPECT_EQ(calls, (std::vector<std::string>{"chat playback ends op-2", "chat playback ends op-1"}));
}

}  // namespace

}  // namespace kw
