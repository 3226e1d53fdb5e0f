#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DirectorFixture.h"

namespace kw {

using directortest::director;

namespace {

std::vector<std::string> eventNames(const std::vector<NativePetBodyEvent>& events) {
  std::vector<std::string> names;
  for (const auto& e : events)
    names.push_back(e.event + (e.status ? ":" + *e.status : "") + (e.reason ? "/" + *e.reason : ""));
  return names;
}

}  // namespace

TEST(PetIdleDirectorCommands, SetMoodLogging) {
  auto d = director();
  d->takeBodyEvents();
  d->setMood("neutral", "medium", true);
  EXPECT_TRUE(d->bodyEvents().empty()) << "unchanged mood logs nothing";
  d->setMood("no-such-mood", "medium", true);
  EXPECT_EQ(eventNames(d->takeBodyEvents()), (std::vector<std::string>{"pet.state/fallback"}));
  EXPECT_EQ(d->moodName(), "neutral");

  const std::string other = directortest::shippedRules()->moods()[1].name;
  d->setMood(other, "strong", false);
  EXPECT_TRUE(d->bodyEvents().empty());
  EXPECT_EQ(d->moodName(), other);
  EXPECT_EQ(d->personaAndMood().bodyMood, "neutral");
  d->recordBody(NativePetBodyEvent("probe", "info"));
  EXPECT_EQ(d->bodyEvents().back().stage, std::optional<std::string>("neutral:strong"));
  EXPECT_EQ(*d->diagnostics().find("mood")->string(), other);
}

TEST(PetIdleDirectorCommands, SetPersonaTransitions) {
  auto d = director();
  d->takeBodyEvents();
  d->setPersona("cool-tsun");
  EXPECT_TRUE(d->bodyEvents().empty());
  d->setPersona("nobody");
  EXPECT_EQ(eventNames(d->takeBodyEvents()), (std::vector<std::string>{"pet.state/fallback"}));

  d->setPersona("boyish", 5.0);
  EXPECT_EQ(d->time(), 5.0);
  auto events = d->takeBodyEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, std::optional<std::string>("cool-tsun:boyish"));
  EXPECT_EQ(events[0].mode, std::optional<std::string>("cool-tsun")) << "the old persona is visible until the switch";
  // Before the switch point a second change starts from the persona shown.
  d->setPersona("amaenbo", 5.1);
  events = d->takeBodyEvents();
  EXPECT_EQ(events[0].kind, std::optional<std::string>("cool-tsun:amaenbo"));
  // A name the rules lack goes back to cool-tsun with both events.
  d->setPersona("nobody", 2.0);
  EXPECT_EQ(eventNames(d->takeBodyEvents()), (std::vector<std::string>{"pet.transition:start", "pet.state/fallback"}));
  EXPECT_EQ(d->time(), 2.0) << "an explicit time moves the clock, also backwards";
}

TEST(PetIdleDirectorCommands, TransitionSwitchAndEndInOneFrame) {
  auto rules = directortest::editableRules();
  rules->personaTransition.duration = 0.5;
  rules->personaTransition.switchAt = 1.0;
  auto d = director(rules);
  d->setPersona("boyish", 0.0);
  d->takeBodyEvents();
  d->frame(1.0, 1 / 60.0, {});
  auto names = eventNames(d->takeBodyEvents());
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"pet.transition:switch", "pet.state", "pet.transition:end"}));
}

TEST(PetIdleDirectorCommands, ReactAndReactionNames) {
  auto d = director();
  const auto& reactions = directortest::shippedRules()->reactions;
  const std::string name = reactions.begin()->first;
  const double length = reactions.begin()->second.d;
  PetIdleDirectorProbe::actions(*d).nextAction = 0;
  d->react(name, 1.0, 1);
  EXPECT_GE(d->actions().nextAction, 1.0 + directortest::shippedRules()->engine.reactionPause);
  PetIdleDirectorProbe::setTime(*d, 0.5);
  EXPECT_TRUE(d->reactionNames().empty());
  PetIdleDirectorProbe::setTime(*d, 1.0);
  EXPECT_EQ(d->reactionNames(), std::vector<std::string>{name});
  PetIdleDirectorProbe::setTime(*d, 1.0 + length);
  EXPECT_TRUE(d->reactionNames().empty()) << "the end is exclusive";
  EXPECT_EQ(d->actions().events.size(), 1u);
  d->react(name, 1.0, 1);
  EXPECT_EQ(d->actions().events.size(), 2u);

  d->react("nod", 3.0, -1);
  ASSERT_FALSE(d->actions().active.empty());
  EXPECT_EQ(d->actions().active.back().reason, PetActionReason::scripted);
  d->react("nothing-at-all", 9.0, 1);
  EXPECT_GE(d->actions().nextAction, 9.0);
}

TEST(PetIdleDirectorCommands, PlanAndCancelSpeech) {
  auto d = director();
  PetSpeechRequest bad;
  bad.text = "hi";
  bad.frameStep = 0;
  EXPECT_THROW(d->planSpeech(bad), PetBodyExpression::Failure);
  bad.frameStep = 1 / 60.0;
  bad.audioDelay = -1;
  EXPECT_THROW(d->planSpeech(bad), PetBodyExpression::Failure);
  bad.audioDelay = 0;
  bad.envelope = std::vector<double>{0.1, -0.2};
  EXPECT_THROW(d->planSpeech(bad), PetBodyExpression::Failure);
  bad.envelope = std::vector<double>{0.1, -0.0};
  EXPECT_NO_THROW(d->planSpeech(bad)) << "minus zero is accepted";

  PetSpeechRequest request;
  request.startAt = 1;
  PetSpeechSegment a{"Hello there.", "neutral", std::nullopt, std::nullopt, 1.0};
  PetSpeechSegment b{"Is that so?", "no-such-mood", std::nullopt, std::nullopt, 1.0};
  PetSpeechSegment c{"Yes.", "neutral", std::nullopt, std::nullopt, 1.0};
  request.segments = std::vector<PetSpeechSegment>{a, b, c};
  request.text = "ignored";
  d->planSpeech(request);
  ASSERT_EQ(d->speech().plans.size(), 3u);
  const double gap = directortest::shippedRules()->speechPlan.duration.at("gap");
  EXPECT_DOUBLE_EQ(d->speech().plans[1]->startAt, d->speech().plans[0]->end);
  EXPECT_DOUBLE_EQ(d->speech().plans[1]->begin, d->speech().plans[0]->end + gap);
  EXPECT_EQ(d->speech().plans[1]->segment.mood, "neutral");
  for (const auto& gesture : d->speech().plans[0]->queue) EXPECT_TRUE(gesture.until);
  for (const auto& gesture : d->speech().plans[2]->queue) EXPECT_FALSE(gesture.until) << gesture.name;
  ASSERT_TRUE(d->speech().pendingHold);
  EXPECT_EQ(d->speech().pendingHold->at, d->speech().plans[2]->release);
  EXPECT_FALSE(d->expressionTriggers().question) << "the last spoken text is no question";

  // Play a little, then cancel while speaking.
  d->takeBodyEvents();
  for (int i = 0; i < 30; ++i) d->frame(1 + i / 30.0, 1 / 30.0, {});
  PetIdleDirectorProbe::actions(*d).nextAction = 1000;
  d->cancelSpeech(2.0);
  const auto names = eventNames(d->takeBodyEvents());
  EXPECT_NE(std::find(names.begin(), names.end(), "pet.speech:end"), names.end());
  EXPECT_TRUE(d->speech().plans.empty());
  EXPECT_TRUE(d->plannedSpeechOwnsMouth());
  const auto& durations = directortest::shippedRules()->speechPlan.duration;
  EXPECT_DOUBLE_EQ(d->actions().nextAction, 2.0 + durations.at("cancelRelease") + durations.at("afterPause"));
  for (const auto& action : d->actions().active) EXPECT_NE(action.reason, PetActionReason::speech);

  // Nothing left: only the live-speech hold is cleared.
  PetIdleDirectorProbe::speech(*d).legacyHoldMood = d->personaAndMood().mood;
  const double next = d->actions().nextAction;
  d->cancelSpeech(3.0);
  d->cancelSpeech(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(d->speech().legacyHoldMood);
  EXPECT_EQ(d->actions().nextAction, next);

  // The mouth fades from the snapshot to closed over the release.
  PetIdleOutput out = d->frame(2.0 + durations.at("cancelRelease") + 0.01, 1 / 30.0, {});
  EXPECT_EQ(out.pre.at("ParamMouthOpenY"), 0);
}

TEST(PetIdleDirectorCommands, QuestionReplySetsPendingQuestion) {
  auto d = director();
  PetSpeechRequest request;
  request.text = "Are you still there?」";
  request.duration = 1.0;
  request.startAt = 0;
  d->planSpeech(request);
  ASSERT_TRUE(d->expressionTriggers().question);
  EXPECT_EQ(d->expressionTriggers().question->end, d->speech().plans[0]->end);
  EXPECT_EQ(d->expressionTriggers().lastContact, d->speech().plans[0]->end);

  PetSpeechRequest asides;
  PetSpeechSegment aside{"Is it?", "neutral", true, std::nullopt, 1.0};
  asides.segments = std::vector<PetSpeechSegment>{aside};
  d->planSpeech(asides);
  EXPECT_FALSE(d->expressionTriggers().question);
  EXPECT_FALSE(d->speech().pendingHold);
}

TEST(PetIdleDirectorCommands, CancelInteractionsClearsAndEndsOpenStates) {
  auto d = director();
  d->react(directortest::shippedRules()->reactions.begin()->first, 0, 1);
  d->react("nod", 0, 1);
  d->cancelInteractions();
  EXPECT_TRUE(d->actions().events.empty());
  EXPECT_TRUE(d->actions().active.empty());
  EXPECT_FALSE(d->controlsGaze());
}

TEST(PetIdleDirectorCommands, UndrainedListsStayBounded) {
  auto d = director();
  const auto& reactions = directortest::shippedRules()->reactions;
  const std::string name = reactions.begin()->first;
  for (int i = 0; i < 5000; ++i) d->recordBody(NativePetBodyEvent("probe", "info", std::to_string(i)));
  ASSERT_EQ(d->bodyEvents().size(), PetIdleDirector::maximumBodyEvents);
  EXPECT_EQ(d->bodyEvents().back().kind, std::optional<std::string>("4999")) << "the newest events are kept";

  // Reactions scheduled over a long time: finished ones are compacted away,
  // and a playing one keeps its logged start.
  for (int i = 0; i < 2000; ++i) {
    PetIdleDirectorProbe::setTime(*d, i * 10.0);
    d->react(name, i * 10.0, 1);
    if (i == 1999) {
      d->frame(i * 10.0, 1 / 60.0, {});
    }
  }
  EXPECT_LE(d->actions().events.size(), PetIdleDirector::maximumEvents);
  EXPECT_EQ(d->reactionNames(), std::vector<std::string>{name});
  d->takeBodyEvents();
  d->frame(1999 * 10.0 + 0.01, 1 / 60.0, {});
  for (const auto& e : d->bodyEvents()) EXPECT_NE(e.event, "pet.reaction") << "already logged";
}

}  // namespace kw
