#include <gtest/gtest.h>

#include "app/stage/NativePetStage.h"
#include "tests/app/stage/StageTesting.h"

namespace kw {

namespace {

using namespace stagetesting;
using Strings = std::vector<std::string>;

class Presence : public ::testing::Test, public StageFixture {};

TEST_F(Presence, RendererActivityNamesItsSource) {
  struct Case {
    const char* name;
    std::function<void(StageFixture&)> setup;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"shown", [](StageFixture&) {}, "input visible on presence"},
      {"hidden", [](StageFixture& f) { f.stage.requestedPetVisible = false; }, "input visible off presence"},
      {"on another device's stage", [](StageFixture& f) { f.store.onStage = true; }, "input visible off presence"},
      {"occluded", [](StageFixture& f) { f.surface.isOccluded = true; }, "input visible off occlusion"},
      {"screen locked", [](StageFixture& f) { f.stage.screenLocked = true; }, "input visible off lifecycle"},
      {"suspended", [](StageFixture& f) { f.stage.systemSuspended = true; }, "input visible off lifecycle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageFixture f;
    c.setup(f);
    f.stage.applyBrannockPresence();
    f.stage.updateRendererActivity();
    EXPECT_EQ(f.store.only("input visible").back(), c.input);
  }
}

TEST_F(Presence, WithdrawalKeepsOnlyAVoicePreviewAsItShould) {
  struct Case {
    const char* name;
    bool preview;
    bool wasVisible;
    bool hide;  // else shown while the user is away
    bool keeps;
  };
  const std::vector<Case> cases = {
      {"preview, hidden while visible", true, true, true, false},
      {"preview, hidden while already hidden", true, false, true, true},
      {"preview, user away while shown", true, true, false, true},
      {"reply, user away while shown", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageFixture f;
    Strings hidden;
    f.stage.hideBubble = [&](const std::string& outcome, const std::string& reason) {
      hidden.push_back(outcome + " " + reason);
    };
    f.surface.visible = c.wasVisible;
    f.speech.speak("a preview of the voice", std::nullopt, std::nullopt, c.preview, {});
    if (c.hide) {
      f.stage.setPetVisible(false, false);
    } else {
      f.store.away = true;
      f.stage.applyBrannockPresence();
    }
    EXPECT_EQ(f.speech.speaking(), c.keeps);
    EXPECT_EQ(hidden, c.keeps ? Strings{} : Strings{"expired withdrawn"});
    EXPECT_EQ(f.surface.calls, Strings{"hide controls"});
  }

  // A doze ends with the withdrawal, recorded as input.
  StageFixture f(rules(), 0.0);
  f.stage.checkDoze();
  f.stage.setPetVisible(false, true);
  f.executor.runUntilIdle();
  EXPECT_FALSE(f.stage.dozeUntil);
  EXPECT_EQ(f.store.only("doze end"), Strings{"doze end input 0"});
  EXPECT_EQ(f.store.only("patch"), Strings{R"(patch {"brannockVisible":false})"});
}

TEST_F(Presence, AttentionBadgeStopsTheEyesFollowing) {
  store.snapshotValue = kw::parseJSON(R"({"proactiveAttention":{"id":"a-1"}})");
  stage.syncAttention();
  EXPECT_TRUE(stage.awaitingAttention);
  EXPECT_EQ(surface.badgeShown, true);
  EXPECT_EQ(renderer.only("follow"), Strings{"follow off"});
  EXPECT_EQ(store.only("attention"), Strings{"attention displayed"});
  stage.apply(kw::parseJSON(R"({"followMouse":true})"));
  EXPECT_EQ(renderer.only("follow").back(), "follow off");

  // Reply chips on screen put the badge away; so does a closed request.
  surface.chipsVisible = true;
  stage.syncAttention();
  EXPECT_EQ(surface.badgeShown, false);
  surface.chipsVisible = false;
  stage.syncAttention();
  EXPECT_EQ(surface.badgeShown, true);
  store.snapshotValue = kw::JSONValue::Object{};
  stage.syncAttention();
  EXPECT_FALSE(stage.awaitingAttention);
  EXPECT_EQ(renderer.only("follow").back(), "follow on");

  // Quiet, away or speaking: no badge.
  store.snapshotValue = kw::parseJSON(R"({"proactiveAttention":{"id":"a-2"}})");
  store.quiet = true;
  stage.syncAttention();
  EXPECT_FALSE(stage.awaitingAttention);
}

TEST_F(Presence, CharacterRecordMoodAndAReturnAfterNinetySeconds) {
  stage.applyCharacter(kw::parseJSON(R"({"state":{"currentMood":"tired"}})"));
  EXPECT_EQ(renderer.only("mood"), Strings{"mood tired:medium"});
  EXPECT_EQ(store.only("input mood"), Strings{"input mood tired:medium character"});
  EXPECT_EQ(store.only("input relationship"), Strings{"input relationship cool-tsun character"});
  stage.applyCharacter(kw::parseJSON(R"({"mood":"happy","baseline":{"intensity":"high","weatherScore":0.3}})"));
  EXPECT_EQ(renderer.only("mood").back(), "mood happy:high");
  EXPECT_EQ(renderer.only("weather").back(), "weather 0.3");
  stage.applyCharacter(kw::JSONValue::Object{});
  EXPECT_EQ(renderer.only("mood").back(), "mood neutral:medium");

  store.away = true;
  stage.applyCharacter(kw::JSONValue::Object{});
  advance(60);
  stage.applyCharacter(kw::JSONValue::Object{});  // still away: the absence keeps its start
  advance(30);
  store.away = false;
  stage.applyCharacter(kw::JSONValue::Object{});
  stage.applyCharacter(kw::JSONValue::Object{});
  EXPECT_EQ(renderer.only("expression"), Strings{"expression returned 90"});

  // A mood preview holds the character's mood.
  stage.previewingMood = true;
  renderer.calls.clear();
  stage.applyCharacter(kw::parseJSON(R"({"mood":"angry"})"));
  EXPECT_TRUE(renderer.only("mood").empty());
}

TEST_F(Presence, SettingsApplication) {
  stage.quietStartup = true;
  stage.apply(kw::parseJSON(R"({"scale":"big","brannockVisible":true,"alwaysOnTop":false})"));
  EXPECT_EQ(renderer.only("scale"), Strings{"scale 0.5"});
  EXPECT_EQ(surface.level, 0);
  EXPECT_FALSE(stage.requestedPetVisible);  // a quiet start keeps the character hidden
  EXPECT_FALSE(surface.visible);

  stage.apply(kw::parseJSON(R"({"scale":0.8,"brannockVisible":true})"));
  EXPECT_FALSE(surface.visible);  // the same value applies nothing new
  EXPECT_EQ(surface.level, 1000);
  stage.apply(kw::parseJSON(R"({"brannockVisible":false})"));
  stage.apply(kw::parseJSON(R"({"brannockVisible":true})"));
  EXPECT_TRUE(surface.visible);
  EXPECT_EQ(store.only("surface"), (Strings{"surface pet off", "surface pet off", "surface pet on"}));
  EXPECT_EQ(store.only("first shown"), Strings{});  // a quiet start reports no first showing
  // The hot key's label follows every application.
  EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "hotkey"), 4);

  // Motion off ends coaxing, thinking and a doze.
  store.setMood("sulking");
  stage.tap();
  stage.setPetThinking(true);
  stage.dozeUntil = uptime() + 3;
  stage.dozeEndLogged = false;
  stage.lastDoze = uptime() - 1;
  store.settingsValue = kw::parseJSON(R"({"motionSystemEnabled":false})");
  stage.apply(store.settingsValue);
  EXPECT_EQ(stage.coaxTaps, kw::NativeCoaxTapState{});
  EXPECT_FALSE(stage.thinkingUntil);
  EXPECT_FALSE(stage.dozeUntil);
  EXPECT_EQ(store.only("doze end"), Strings{"doze end input 1"});
  EXPECT_EQ(renderer.only("motion").back(), "motion off");
}

TEST_F(Presence, SurroundingsSampleTypingAndIdle) {
  input.keyDown = uptime() - 1;  // the rules count 2 s as typing
  idleFor(1);
  hour = 22;
  stage.startSurroundingsTimer();
  advance(1.5);
  EXPECT_EQ(renderer.only("surroundings"), (Strings{"surroundings typing 1 22", "surroundings 2 22"}));

  StageFixture noRules(std::nullopt);
  noRules.stage.startSurroundingsTimer();
  noRules.advance(5);
  EXPECT_TRUE(noRules.renderer.only("surroundings").empty());
}

// A refused quit resumes the stage: what stopped it must not leave the
// character frozen for the rest of the session.
TEST_F(Presence, AStoppedStageResumesItsTimersAsTheLaunchStartedThem) {
  stage.openPrivacySettings = [] {};
  store.settingsValue = kw::parseJSON(R"({"proactive":{"enabled":false}})");
  stage.startSurroundingsTimer();
  stage.startBehaviorTimer(NativePetStage::longestBeat);
  stage.startForegroundNoticeTimer();
  advance(1);
  stage.stop();
  renderer.calls.clear();
  store.noticeDue = true;
  advance(120);
  EXPECT_TRUE(renderer.only("surroundings").empty());
  EXPECT_TRUE(store.only("notice").empty());

  // The doze beat shows the behaviour timer: due at once once it runs.
  idleFor(10000);
  stage.resume();
  EXPECT_FALSE(stage.stopping);
  EXPECT_EQ(renderer.only("surroundings").size(), 1u) << "sampled at once, as at launch";
  advance(NativePetStage::longestBeat);
  EXPECT_FALSE(renderer.only("beat").empty());
  EXPECT_GT(renderer.only("surroundings").size(), 2u);
  advance(NativePetStage::foregroundNoticeInterval);
  EXPECT_EQ(store.only("notice"), Strings{"notice shown"});

  // A notice timer that was not running stays off.
  StageFixture f;
  f.stage.startSurroundingsTimer();
  f.stage.stop();
  f.stage.resume();
  f.store.noticeDue = true;
  f.advance(2 * NativePetStage::foregroundNoticeInterval);
  EXPECT_TRUE(f.store.only("notice").empty());
}

TEST_F(Presence, ForegroundNoticeSpeaksWhenFreeOtherwiseWaitsOrOnlyOpensTheSettings) {
  Strings events;
  stage.playAmbientText = [&](std::string text) -> kw::Task<void> {
    events.push_back("play " + text.substr(0, 18));
    co_await kw::sleep(std::chrono::seconds(5));
    events.push_back("played");
  };
  stage.openPrivacySettings = [&] { events.push_back("settings"); };
  store.noticeDue = true;

  // Speaking postpones it without marking it shown (a silent line stays
  // up for at most 9 seconds, so the character keeps talking).
  speech.speak(std::string(1000, 'a'), std::nullopt, std::nullopt, false, {});
  stage.startForegroundNoticeTimer();
  for (int i = 0; i < 6; ++i) {
    advance(5);
    speech.speak(std::string(1000, 'a'), std::nullopt, std::nullopt, false, {});
  }
  EXPECT_TRUE(store.only("notice").empty());
  speech.stop();
  advance(30);
  EXPECT_EQ(store.only("notice"), Strings{"notice shown"});
  EXPECT_TRUE(stage.foregroundNoticeRunning);
  advance(5);
  EXPECT_EQ(events, (Strings{"play 跟你说一声哦", "played", "settings"}));
  EXPECT_FALSE(stage.foregroundNoticeRunning);
  advance(60);
  EXPECT_EQ(store.only("notice").size(), 1u);  // never again

  // With proactive lines off it is not spoken: marked and the settings open.
  StageFixture f;
  Strings opened;
  f.stage.openPrivacySettings = [&] { opened.push_back("settings"); };
  f.store.noticeDue = true;
  f.store.busy = true;  // does not matter when nothing is spoken
  f.store.settingsValue = kw::parseJSON(R"({"proactive":{"enabled":false}})");
  f.stage.considerForegroundNotice();
  f.executor.runUntilIdle();
  EXPECT_EQ(f.store.only("notice"), Strings{"notice shown"});
  EXPECT_EQ(opened, Strings{"settings"});
}

}  // namespace

}  // namespace kw
