// The poll step and the playback, over scripted closures in virtual time:
// what is claimed, played, reported and cancelled, in which order and
// under which operation ids.

#include <chrono>

#include "tests/features/deliveries/AmbientScript.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;
using Record = NativeAmbientDeliveryRecord;

const Record* recordOf(const NativeAmbientDeliveryPlayer& player, const std::string& candidate) {
  for (const Record& record : player.records()) {
    if (record.candidateId == candidate) return &record;
  }
  return nullptr;
}

TEST(AmbientPoll, ClaimsPlaysAndReportsThePlaybackUnderItsJournaledIds) {
  AmbientScript script;
  script.offered = {attentionDelivery("att"), playbackDelivery("a")};
  auto player = script.make();
  EXPECT_EQ(script.poll(*player), "");
  EXPECT_EQ(script.what(), (std::vector<std::string>{"fetch", "claim del-a", "play a"}));
  EXPECT_EQ(player->attention(), "att");
  EXPECT_TRUE(player->pollHadWork());
  ASSERT_TRUE(player->playing());
  const Record journaled = *recordOf(*player, "a");
  EXPECT_TRUE(journaled.executing);
  EXPECT_EQ(journaled.claimOperationId, script.calls[1].operationId);
  EXPECT_EQ(script.journalFile().list("records")[0].flag("executing", false), true) << "journaled before it plays";

  EXPECT_TRUE(script.gate());
  EXPECT_EQ(recordOf(*player, "a")->started, true);
  script.endPlayback("played");
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(recordOf(*player, "a")->outcome, "played");

  script.offered = {};
  EXPECT_EQ(script.poll(*player), "");
  ASSERT_EQ(script.calls.size(), 5u);
  EXPECT_EQ(script.calls[3].what, "ack del-a playback played");
  EXPECT_EQ(script.calls[3].operationId, journaled.operationId);
  EXPECT_EQ(script.calls[3].claimId, journaled.claimId);
  EXPECT_TRUE(player->records().empty());
  EXPECT_FALSE(player->pollHadWork());
}

TEST(AmbientPoll, ASecondStepWhileOneWaitsReturnsAtOnce) {
  AmbientScript script;
  auto held = script.holdNext("fetch");
  auto player = script.make();
  auto first = script.start(player->poll(true));
  auto second = script.start(player->poll(true));
  EXPECT_TRUE(second.isDone());
  EXPECT_TRUE(player->isPolling());
  EXPECT_EQ(script.what(), std::vector<std::string>{"fetch"});
  held->finish(true);
  script.executor.runUntilIdle();
  EXPECT_TRUE(first.isDone());
  EXPECT_FALSE(player->isPolling());
}

// The playback's answer and whether it began decide what is reported.
struct PlayCase {
  const char* name;
  bool claim;
  bool started;
  const char* answer;
  std::optional<std::string> outcome;  // none: the record is dropped
  const char* nextReport;              // what the next step sends; "" for nothing
};

class AmbientPlayResult : public ::testing::TestWithParam<PlayCase> {};

TEST_P(AmbientPlayResult, DecidesTheOutcomeAndItsReport) {
  const PlayCase& c = GetParam();
  AmbientScript script;
  script.offered = {playbackDelivery("a", c.claim)};
  auto player = script.make();
  ASSERT_EQ(script.poll(*player), "");
  const Record journaled = *recordOf(*player, "a");
  if (c.started) {
    EXPECT_TRUE(script.gate());
  }
  const std::size_t before = script.calls.size();
  script.endPlayback(c.answer);
  const Record* record = recordOf(*player, "a");
  if (!c.outcome) {
    EXPECT_EQ(record, nullptr);
    if (c.claim) {
      // The claim goes back at once under an id of its own.
      ASSERT_EQ(script.calls.size(), before + 1);
      EXPECT_EQ(script.calls.back().what, "release del-a");
      EXPECT_NE(script.calls.back().operationId, journaled.operationId);
      EXPECT_NE(script.calls.back().operationId, *journaled.claimOperationId);
    }
    return;
  }
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->outcome, c.outcome);
  EXPECT_FALSE(record->executing);
  script.offered = {};
  EXPECT_EQ(script.poll(*player), "");
  EXPECT_EQ(script.reports().back(), c.nextReport);
  EXPECT_EQ(script.calls[script.calls.size() - 2].operationId, journaled.operationId);
  EXPECT_TRUE(player->records().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AmbientPlayResult,
    ::testing::Values(PlayCase{"played", true, true, "played", "played", "ack del-a playback played"},
                      PlayCase{"deferredBeforeStart", true, false, "deferred", std::nullopt, ""},
                      PlayCase{"deferredUnclaimed", false, false, "deferred", std::nullopt, ""},
                      PlayCase{"deferredAfterStart", true, true, "deferred", "cancelled",
                               "ack del-a playback cancelled"},
                      PlayCase{"rejectedBeforeStart", true, false, "rejected", "rejected", "release del-a"},
                      PlayCase{"rejectedUnclaimed", false, false, "rejected", "rejected",
                               "ack del-a playback rejected"},
                      PlayCase{"rejectedAfterStart", true, true, "rejected", "cancelled",
                               "ack del-a playback cancelled"},
                      PlayCase{"otherWordBeforeStart", false, false, "interrupted", "cancelled",
                               "ack del-a playback cancelled"}),
    [](const ::testing::TestParamInfo<PlayCase>& point) { return std::string(point.param.name); });

TEST(AmbientPoll, TheLeaseCutsThePlaybackOneSecondBeforeItEnds) {
  struct Case {
    std::int64_t leaseMillis;
    std::chrono::milliseconds stillPlaying;  // how long it plays on
  };
  for (const Case c : {Case{30'500, 29'499ms}, Case{-5'000, 0ms}}) {
    AmbientScript script;
    script.leaseMillis = c.leaseMillis;
    script.offered = {playbackDelivery("a")};
    auto player = script.make();
    ASSERT_EQ(script.poll(*player), "");
    if (c.stillPlaying > 0ms) {
      EXPECT_TRUE(script.gate());
      script.executor.advance(c.stillPlaying);
      EXPECT_TRUE(player->playing()) << c.leaseMillis;
      script.executor.advance(1ms);
    }
    EXPECT_FALSE(player->playing()) << c.leaseMillis;
    ASSERT_NE(recordOf(*player, "a"), nullptr);
    // Begun and cut: cancelled; never begun: the claim goes back.
    EXPECT_EQ(recordOf(*player, "a")->outcome, "cancelled");
    EXPECT_EQ(recordOf(*player, "a")->started, c.stillPlaying > 0ms);
  }
}

TEST(AmbientPoll, AStepThatMayNotPlayCutsThePlaybackAndTheNextReportsIt) {
  AmbientScript script;
  script.offered = {playbackDelivery("a", false)};
  auto player = script.make();
  ASSERT_EQ(script.poll(*player), "");
  EXPECT_TRUE(script.gate());
  EXPECT_EQ(script.poll(*player, false), "");
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(recordOf(*player, "a")->outcome, "cancelled");
  script.offered = {};
  EXPECT_EQ(script.poll(*player, false), "");
  EXPECT_EQ(script.reports(), std::vector<std::string>{"ack del-a playback cancelled"});
  EXPECT_TRUE(player->records().empty());
}

TEST(AmbientPoll, StartGateRefusesInQuietAndAfterItsRecordIsGone) {
  AmbientScript script;
  script.offered = {playbackDelivery("a", false)};
  auto player = script.make();
  ASSERT_EQ(script.poll(*player), "");
  script.quiet = true;
  EXPECT_FALSE(script.gate());
  script.quiet = false;
  EXPECT_EQ(recordOf(*player, "a")->started, false);
  EXPECT_TRUE(script.gate());
}

// A claim the backend refuses for good drops the candidate; any other
// failure fails the step and the claim is asked again under the same id.
class AmbientClaimRefusal : public ::testing::TestWithParam<const char*> {};

TEST_P(AmbientClaimRefusal, DropsTheCandidateWithoutFailing) {
  AmbientScript script;
  script.offered = {playbackDelivery("a")};
  script.failNext("claim", GetParam());
  auto player = script.make();
  EXPECT_EQ(script.poll(*player), "");
  EXPECT_TRUE(player->records().empty());
  EXPECT_FALSE(player->playing());
  EXPECT_TRUE(script.journalFile().list("records").empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, AmbientClaimRefusal,
                         ::testing::Values("target_unavailable", "delivery_claimed", "claim_lost", "delivery_conflict",
                                           "delivery_not_found", "candidate_expired"));

TEST(AmbientPoll, AClaimThatFailsOtherwiseIsRepeatedUnderItsId) {
  AmbientScript script;
  script.offered = {playbackDelivery("a")};
  script.failNext("claim", "network_error");
  auto player = script.make();
  EXPECT_EQ(script.poll(*player), "network_error");
  ASSERT_NE(recordOf(*player, "a"), nullptr);
  EXPECT_FALSE(recordOf(*player, "a")->executing);
  EXPECT_EQ(script.poll(*player), "");
  ASSERT_EQ(script.what(), (std::vector<std::string>{"fetch", "claim del-a", "fetch", "claim del-a", "play a"}));
  EXPECT_EQ(script.calls[1].operationId, script.calls[3].operationId);
}

TEST(AmbientPoll, QuietCancelsEveryOfferInOrderAndForgetsOnlyUnbondedCandidates) {
  AmbientScript script;
  script.quiet = true;
  script.offered = {playbackDelivery("a"), withBondStage(playbackDelivery("b")), attentionDelivery("c")};
  auto player = script.make();
  EXPECT_EQ(script.poll(*player), "");
  EXPECT_EQ(script.what(), (std::vector<std::string>{"fetch", "cancel a", "cancel b", "cancel c"}));
  EXPECT_TRUE(player->records().empty());
  EXPECT_EQ(player->quietSkipped(), std::set<std::string>{"b"}) << "a bond-stage candidate stays skipped";
  EXPECT_EQ(script.journalFile().list("quietSkipped"), JSONValue::Array{JSONValue("b")});
  EXPECT_TRUE(player->quietDrainPending());
  EXPECT_EQ(player->attention(), std::nullopt);
  EXPECT_FALSE(player->playing());

  // Quiet over: the skipped bond-stage offer is nothing new, and the drain
  // ends.
  script.quiet = false;
  script.offered = {withBondStage(playbackDelivery("b"))};
  EXPECT_EQ(script.poll(*player), "");
  EXPECT_FALSE(player->pollHadWork());
  EXPECT_FALSE(player->quietDrainPending());
  EXPECT_EQ(script.what().back(), "fetch");
}

TEST(AmbientPoll, FailedQuietCancellationsKeepTheirRecordsAndSkippedIds) {
  AmbientScript script;
  script.quiet = true;
  script.offered = {playbackDelivery("a")};
  script.failNext("cancel", "network_error");
  auto player = script.make();
  EXPECT_EQ(script.poll(*player), "network_error");
  ASSERT_NE(recordOf(*player, "a"), nullptr);
  EXPECT_EQ(recordOf(*player, "a")->stage, "cancel");
  EXPECT_EQ(player->quietSkipped(), std::set<std::string>{"a"});
  // The owed cancellation goes out first in the next step, under its id.
  const std::string owed = recordOf(*player, "a")->operationId;
  script.failNext("cancel", "network_error");
  EXPECT_EQ(script.poll(*player), "network_error");
  EXPECT_EQ(script.calls.back().operationId, owed);
  EXPECT_EQ(player->quietSkipped(), std::set<std::string>{"a"});
}

TEST(AmbientPoll, QuietDrainEndsOnlyWithNothingNewTheUserFreeAndQuietOver) {
  struct Case {
    bool offer;
    bool quiet;
    bool canPlay;
    bool stillPending;
  };
  for (const Case c : {Case{false, false, true, false}, Case{true, false, true, true}, Case{false, true, true, true},
                       Case{false, false, false, true}}) {
    AmbientScript script;
    auto player = script.make();
    player->quietBegan();
    script.quiet = c.quiet;
    if (c.offer) script.offered = {playbackDelivery("late")};
    EXPECT_EQ(script.poll(*player, c.canPlay), "");
    EXPECT_EQ(player->quietDrainPending(), c.stillPending) << c.offer << c.quiet << c.canPlay;
    EXPECT_EQ(script.journalFile().flag("quietDrainPending", false), c.stillPending);
  }
}

TEST(AmbientPoll, AnOfferOfAnotherGenerationFailsTheStepEvenWhenSkipped) {
  AmbientScript script;
  JSONValue document = script.journalWith({});
  (*document.mutableObject())["quietSkipped"] = JSONValue::array({"a"});
  script.writeJournal(document);
  BackendDelivery stale = playbackDelivery("a");
  stale.generation = "gen-0";
  script.offered = {stale};
  auto player = script.make();
  EXPECT_EQ(script.poll(*player), "binding_mismatch");
  EXPECT_EQ(script.what(), std::vector<std::string>{"fetch"});
  EXPECT_TRUE(player->records().empty());
}

TEST(AmbientPoll, AShownPromptWhoseReportFailsDoesNotHoldBackTheRest) {
  AmbientScript script;
  script.offered = {attentionDelivery("att")};
  auto player = script.make();
  ASSERT_EQ(script.poll(*player, false), "");
  script.failNext("ack", "network_error");
  player->markAttentionDisplayed();
  script.executor.runUntilIdle();
  EXPECT_EQ(script.failures, std::vector<std::string>{"network_error"});
  EXPECT_EQ(recordOf(*player, "att")->outcome, "displayed");

  // In the step the failure goes to onFailure and the step goes on; a
  // failing report of any other outcome fails the step.
  script.failNext("ack", "network_error");
  EXPECT_EQ(script.poll(*player, false), "");
  EXPECT_EQ(script.failures.size(), 2u);
  EXPECT_EQ(script.what().back(), "fetch");

  script.ackStates = {"awaiting_attention"};
  EXPECT_EQ(script.poll(*player, false), "");
  ASSERT_NE(recordOf(*player, "att"), nullptr) << "awaiting_attention keeps the record";
  EXPECT_EQ(recordOf(*player, "att")->outcome, std::nullopt);
  EXPECT_EQ(player->attention(), "att");
}

TEST(AmbientPoll, ALostClaimUnderABegunPlaybackBecomesACancellationAtOnce) {
  AmbientScript script;
  script.offered = {playbackDelivery("a")};
  auto player = script.make();
  ASSERT_EQ(script.poll(*player), "");
  EXPECT_TRUE(script.gate());
  script.endPlayback("cancelled");
  const std::string owed = recordOf(*player, "a")->operationId;
  script.failNext("ack", "claim_lost");
  script.offered = {};
  EXPECT_EQ(script.poll(*player), "");
  ASSERT_GE(script.calls.size(), 2u);
  EXPECT_EQ(script.reports(),
            (std::vector<std::string>{"claim del-a", "ack del-a playback cancelled", "cancel a"}));
  const AmbientScript::Call& cancel = script.calls[script.calls.size() - 2];
  EXPECT_EQ(cancel.what, "cancel a");
  EXPECT_NE(cancel.operationId, owed);
  EXPECT_TRUE(player->records().empty());
}

TEST(AmbientPoll, AReportRefusedForGoodDropsItsRecordAndAnyOtherFailureKeepsIt) {
  for (const char* code : {"delivery_not_found", "candidate_expired", "network_error"}) {
    AmbientScript script;
    script.offered = {playbackDelivery("a", false)};
    auto player = script.make();
    ASSERT_EQ(script.poll(*player), "");
    script.endPlayback("played");
    script.failNext("ack", code);
    script.offered = {};
    const bool terminal = std::string(code) != "network_error";
    EXPECT_EQ(script.poll(*player), terminal ? "" : code);
    EXPECT_EQ(player->records().empty(), terminal) << code;
  }
}

TEST(AmbientPoll, APlayedReportAfterDismissalLeavesTheSuggestionsToReport) {
  AmbientScript script;
  BackendDelivery delivery = playbackDelivery("a");
  script.offered = {delivery};
  auto player = script.make();
  ASSERT_EQ(script.poll(*player), "");
  player->settleSuggestions(delivery, "dismissed");
  // Dismissed while it plays: it counts as played however it ends.
  script.endPlayback("cancelled");
  EXPECT_EQ(recordOf(*player, "a")->outcome, "played");
  script.offered = {};
  EXPECT_EQ(script.poll(*player), "");
  ASSERT_EQ(player->records().size(), 1u);
  const Record suggestions = player->records()[0];
  EXPECT_EQ(suggestions.stage, "suggestions");
  EXPECT_EQ(suggestions.outcome, "dismissed");
  EXPECT_EQ(suggestions.claimId, std::nullopt);
  EXPECT_EQ(script.poll(*player), "");
  EXPECT_EQ(script.reports(),
            (std::vector<std::string>{"claim del-a", "ack del-a playback played", "ack del-a suggestions dismissed"}));
  EXPECT_EQ(script.calls.back().what, "fetch");
  EXPECT_EQ(script.calls[script.calls.size() - 2].operationId, suggestions.operationId);
  EXPECT_TRUE(player->records().empty());
}

TEST(AmbientPoll, ARecordRepairedAfterACrashIsReportedByTheFirstStep) {
  AmbientScript script;
  script.writeJournal(script.journalWith({JSONValue::object({{"candidateId", "a"},
                                                             {"deliveryId", "del-a"},
                                                             {"stage", "playback"},
                                                             {"operationId", "6f9619ff-8b86-d011-b42d-00cf4fc964ff"},
                                                             {"claimId", "claim-1"},
                                                             {"started", true},
                                                             {"executing", true}})}));
  auto player = script.make();
  EXPECT_EQ(script.poll(*player), "");
  ASSERT_EQ(script.calls.size(), 2u);
  EXPECT_EQ(script.calls[0].what, "ack del-a playback cancelled");
  EXPECT_EQ(script.calls[0].operationId, "6f9619ff-8b86-d011-b42d-00cf4fc964ff");
  EXPECT_EQ(script.calls[0].claimId, "claim-1");
}

}  // namespace
}  // namespace kw::testing
