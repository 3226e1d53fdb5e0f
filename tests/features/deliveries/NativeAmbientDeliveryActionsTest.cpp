// The user's and the application's actions on the player: the attention
// prompt shown, approved and cancelled, suggestions dismissed, a chat that
// takes over, comments on activity cards, and the stop.

#include "support/base/UUID.h"
#include "tests/features/deliveries/AmbientScript.h"
#include "tests/support/files/FaultyFileCalls.h"

namespace kw::testing {
namespace {

using Record = NativeAmbientDeliveryRecord;

const Record* recordOf(const NativeAmbientDeliveryPlayer& player, const std::string& candidate) {
  for (const Record& record : player.records()) {
    if (record.candidateId == candidate) return &record;
  }
  return nullptr;
}

JSONValue journaled(const std::string& candidate, const std::string& stage, std::optional<std::string> outcome = {},
                    JSONValue::Object extra = {}) {
  JSONValue::Object record{{"candidateId", candidate},
                           {"deliveryId", "del-" + candidate},
                           {"stage", stage},
                           {"operationId", makeLowerCaseUUID()},
                           {"executing", false}};
  if (outcome) record["outcome"] = *outcome;
  for (auto& [key, value] : extra) record[key] = value;
  return JSONValue(std::move(record));
}

// A player whose last step left "att" waiting for attention.
std::shared_ptr<NativeAmbientDeliveryPlayer> waitingFor(AmbientScript& script, const std::string& candidate = "att") {
  script.offered = {attentionDelivery(candidate)};
  auto player = script.make();
  EXPECT_EQ(script.poll(*player, false), "");
  EXPECT_EQ(player->attention(), candidate);
  return player;
}

TEST(AmbientActions, AShownPromptIsJournaledAndReportedOnce) {
  AmbientScript script;
  auto player = waitingFor(script);
  script.ackStates = {"awaiting_attention"};
  player->markAttentionDisplayed();
  player->markAttentionDisplayed();
  script.executor.runUntilIdle();
  EXPECT_EQ(script.reports(), std::vector<std::string>{"ack del-att attention displayed"});
  ASSERT_EQ(player->records().size(), 1u);
  EXPECT_EQ(player->records()[0].displayed, true);
  EXPECT_EQ(player->records()[0].outcome, std::nullopt);
}

TEST(AmbientActions, AShownPromptFindsNoRoomAmongTwentyRecords) {
  AmbientScript script;
  // Playbacks that have not ended owe nothing yet and stay in the journal.
  JSONValue::Array playbacks;
  for (int i = 0; i < 20; ++i) playbacks.push_back(journaled("p" + std::to_string(i), "playback"));
  script.writeJournal(script.journalWith(playbacks));
  auto player = waitingFor(script);
  const std::vector<Record> before = player->records();
  player->markAttentionDisplayed();
  script.executor.runUntilIdle();
  EXPECT_EQ(script.failures, std::vector<std::string>{"delivery_journal_full"});
  EXPECT_EQ(player->records(), before);
  EXPECT_EQ(script.reports(), std::vector<std::string>{});
}

TEST(AmbientActions, ReportsOfOneOperationNeverRunTwiceAtOnce) {
  AmbientScript script;
  auto player = waitingFor(script);
  auto held = script.holdNext("ack");
  player->markAttentionDisplayed();
  script.executor.runUntilIdle();
  // The step finds the report in flight and leaves it alone.
  EXPECT_EQ(script.poll(*player, false), "");
  held->finish(true);
  script.executor.runUntilIdle();
  EXPECT_EQ(script.reports(), std::vector<std::string>{"ack del-att attention displayed"});
  EXPECT_TRUE(player->records().empty());
}

TEST(AmbientActions, ApprovingAShownPromptReplacesItsRecordAndReportsAtOnce) {
  AmbientScript script;
  auto player = waitingFor(script);
  script.ackStates = {"awaiting_attention", "queued"};
  player->markAttentionDisplayed();
  script.executor.runUntilIdle();
  auto approving = script.start(player->approve("att"));
  EXPECT_EQ(failureOf(approving), "");
  EXPECT_EQ(player->attention(), std::nullopt);
  EXPECT_EQ(script.reports(),
            (std::vector<std::string>{"ack del-att attention displayed", "ack del-att attention approved"}));
  // "queued" keeps the approval without an outcome.
  ASSERT_EQ(player->records().size(), 1u);
  EXPECT_EQ(player->records()[0].outcome, std::nullopt);
  EXPECT_EQ(player->records()[0].displayed, std::nullopt);
}

struct ApproveCase {
  const char* name;
  // Leaves a player with "att" waiting for attention and the journal in the
  // state the case is about.
  std::function<std::shared_ptr<NativeAmbientDeliveryPlayer>(AmbientScript&)> setup;
  const char* candidate;
  const char* code;
};

class AmbientApproveRefusal : public ::testing::TestWithParam<ApproveCase> {};

TEST_P(AmbientApproveRefusal, LeavesTheJournalAlone) {
  const ApproveCase& c = GetParam();
  AmbientScript script;
  auto player = c.setup(script);
  const std::vector<Record> before = player->records();
  const std::size_t reported = script.reports().size();
  auto approving = script.start(player->approve(c.candidate));
  EXPECT_EQ(failureOf(approving), c.code);
  EXPECT_EQ(player->records(), before);
  EXPECT_EQ(script.reports().size(), reported);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmbientApproveRefusal,
    ::testing::Values(
        ApproveCase{"playbackRecord",
                    [](AmbientScript& script) {
                      // Offered for attention and for playback in one step.
                      script.offered = {attentionDelivery("att"), playbackDelivery("att", false)};
                      auto player = script.make();
                      EXPECT_EQ(script.poll(*player), "");
                      EXPECT_EQ(recordOf(*player, "att")->stage, "playback");
                      return player;
                    },
                    "att", "attention_in_progress"},
        ApproveCase{"suggestionsRecord",
                    [](AmbientScript& script) {
                      auto player = waitingFor(script);
                      player->settleSuggestions(playbackDelivery("att"), "dismissed");
                      return player;
                    },
                    "att", "attention_in_progress"},
        ApproveCase{"twentyOtherRecords",
                    [](AmbientScript& script) {
                      JSONValue::Array playbacks;
                      for (int i = 0; i < 20; ++i) playbacks.push_back(journaled("p" + std::to_string(i), "playback"));
                      script.writeJournal(script.journalWith(playbacks));
                      return waitingFor(script);
                    },
                    "att", "attention_in_progress"},
        ApproveCase{"anotherCandidate", [](AmbientScript& script) { return waitingFor(script); }, "other",
                    "attention_not_found"},
        ApproveCase{"afterStop",
                    [](AmbientScript& script) {
                      auto player = waitingFor(script);
                      player->stop();
                      return player;
                    },
                    "att", "attention_not_found"}),
    [](const ::testing::TestParamInfo<ApproveCase>& point) { return std::string(point.param.name); });

TEST(AmbientActions, CancellingACandidateOwesOneCancellation) {
  AmbientScript script;
  auto player = waitingFor(script);
  EXPECT_EQ(thrownBy([&] { player->cancelCandidate("unknown"); }), "attention_not_found");
  EXPECT_EQ(thrownBy([&] { player->cancelCandidate("att"); }), "");
  EXPECT_EQ(player->attention(), std::nullopt);
  ASSERT_EQ(player->records().size(), 1u);
  const Record owed = player->records()[0];
  EXPECT_EQ(owed.stage, "cancel");
  EXPECT_EQ(owed.outcome, "cancelled");
  // Owed already: a second cancel changes nothing.
  EXPECT_EQ(thrownBy([&] { player->cancelCandidate("att"); }), "");
  EXPECT_EQ(player->records(), std::vector<Record>{owed});
  EXPECT_EQ(script.journalFile().list("records").size(), 1u);

  script.offered = {};
  EXPECT_EQ(script.poll(*player, false), "");
  EXPECT_EQ(script.reports(), std::vector<std::string>{"cancel att"});
  EXPECT_EQ(script.calls[script.calls.size() - 2].operationId, owed.operationId);
  player->stop();
  EXPECT_EQ(thrownBy([&] { player->cancelCandidate("att"); }), "delivery_stopped");
}

TEST(AmbientActions, CancellingAClaimedPlaybackCutsItAndLeavesTheJournalToIt) {
  AmbientScript script;
  script.offered = {playbackDelivery("a")};
  auto player = script.make();
  ASSERT_EQ(script.poll(*player), "");
  EXPECT_TRUE(script.gate());
  const std::string written = readFile(script.directory / "ambient-delivery.json");
  player->cancelCandidate("a");
  EXPECT_EQ(readFile(script.directory / "ambient-delivery.json"), written);
  script.executor.runUntilIdle();
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(recordOf(*player, "a")->outcome, "cancelled");
  script.offered = {};
  EXPECT_EQ(script.poll(*player, false), "");
  EXPECT_EQ(script.reports(), (std::vector<std::string>{"claim del-a", "ack del-a playback cancelled"}));
}

TEST(AmbientActions, DismissedSuggestionsAreOwedOnlyForAProactivePlayback) {
  struct Case {
    const char* name;
    std::string kind;
    std::string outcome;
    bool stopped;
    const char* code;
    bool owed;
  };
  for (const Case& c : {Case{"dismissed", "proactive", "dismissed", false, "", true},
                        Case{"otherOutcome", "proactive", "kept", false, "", false},
                        Case{"otherOutcomeStopped", "proactive", "kept", true, "", false},
                        Case{"characterKind", "character", "dismissed", false, "", false},
                        Case{"characterKindStopped", "character", "dismissed", true, "delivery_stopped", false}}) {
    AmbientScript script;
    auto player = script.make();
    if (c.stopped) player->stop();
    BackendDelivery delivery = playbackDelivery("a");
    delivery.kind = c.kind;
    EXPECT_EQ(thrownBy([&] { player->settleSuggestions(delivery, c.outcome); }), c.code) << c.name;
    EXPECT_EQ(player->records().size(), c.owed ? 1u : 0u) << c.name;
    if (c.owed) {
      EXPECT_EQ(player->records()[0].stage, "suggestions");
      EXPECT_EQ(player->records()[0].outcome, "dismissed");
    }
  }
}

TEST(AmbientActions, AFailedWriteOfADismissalRestoresTheRecords) {
  AmbientScript script;
  FaultyFileCalls calls;
  auto player = script.make(calls);
  calls.failWhileNamed({"rename"}, EIO);
  EXPECT_EQ(thrownBy([&] { player->settleSuggestions(playbackDelivery("a"), "dismissed"); }),
            "delivery_journal_write_failed");
  EXPECT_TRUE(player->records().empty());
}

TEST(AmbientActions, AChatMarksForCancellationAllButWhatSettlesItself) {
  AmbientScript script;
  const std::vector<std::pair<JSONValue, bool>> records = {
      {journaled("cancelled", "cancel", "cancelled"), false},
      {journaled("suggested", "suggestions", "dismissed"), false},
      {journaled("interrupted", "attention", "cancelled"), false},
      {journaled("claimed", "playback", std::nullopt, {{"claimOperationId", makeLowerCaseUUID()}}), false},
      {journaled("dismissing", "playback", std::nullopt, {{"dismissAfterPlayback", true}}), false},
      {journaled("unclaimed", "playback"), true},
      {journaled("approved", "attention", "approved"), true},
      {journaled("shown", "attention", std::nullopt, {{"displayed", true}}), true},
  };
  JSONValue::Array array;
  for (const auto& [record, marked] : records) array.push_back(record);
  script.writeJournal(script.journalWith(array));
  auto player = script.make();
  const std::vector<Record> before = player->records();
  player->interruptForUserChat();
  ASSERT_EQ(player->records().size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Record& now = player->records()[i];
    if (!records[i].second) {
      EXPECT_EQ(now, before[i]) << now.candidateId;
      continue;
    }
    EXPECT_EQ(now.stage, "cancel") << now.candidateId;
    EXPECT_EQ(now.outcome, "cancelled") << now.candidateId;
    EXPECT_NE(now.operationId, before[i].operationId) << now.candidateId;
    EXPECT_EQ(now.displayed, before[i].displayed) << "other fields are kept: " << now.candidateId;
  }
  EXPECT_EQ(script.journalFile().list("records")[5].text("stage", ""), "cancel");
  script.executor.runUntilIdle();
  EXPECT_TRUE(script.calls.empty()) << "the next step reports them";
}

TEST(AmbientActions, AChatReplacesTheWaitingPromptAndReportsItAtOnce) {
  AmbientScript script;
  auto player = waitingFor(script);
  script.ackStates = {"awaiting_attention"};
  player->markAttentionDisplayed();
  script.executor.runUntilIdle();
  ASSERT_EQ(player->records().size(), 1u);
  player->interruptForUserChat();
  EXPECT_EQ(player->attention(), std::nullopt);
  ASSERT_EQ(player->records().size(), 1u);
  EXPECT_EQ(player->records()[0].outcome, "cancelled");
  EXPECT_EQ(player->records()[0].displayed, std::nullopt);
  script.executor.runUntilIdle();
  EXPECT_EQ(script.reports(),
            (std::vector<std::string>{"ack del-att attention displayed", "ack del-att attention cancelled"}));
  EXPECT_TRUE(player->records().empty());
}

TEST(AmbientActions, AChatWithNothingOwedAndNothingWaitingWritesNothing) {
  AmbientScript script;
  auto player = script.make();
  EXPECT_EQ(thrownBy([&] { player->interruptForUserChat(); }), "");
  EXPECT_FALSE(std::filesystem::exists(script.directory));
}

TEST(AmbientActions, ACommentIsAskedOnceAndKeptUntilItsOperationEnds) {
  AmbientScript script;
  auto player = script.make();
  script.commentResults = {JSONValue::object({{"status", "queued"}}), JSONValue::object({{"status", "running"}}),
                           JSONValue::object({{"status", "completed"}, {"text", "Busy day."}})};
  auto first = script.start(player->requestComment("b1"));
  EXPECT_EQ(failureOf(first), "");
  ASSERT_EQ(player->comments().size(), 1u);
  const std::string operationId = player->comments()[0].operationId;
  // The same card again asks for the result of the operation started.
  auto again = script.start(player->requestComment("b1"));
  EXPECT_EQ(failureOf(again), "");
  EXPECT_EQ(player->comments().size(), 1u);
  // The next step asks too, and the finished operation leaves the journal.
  script.offered = {};
  EXPECT_EQ(script.poll(*player), "");
  EXPECT_TRUE(player->comments().empty());
  EXPECT_TRUE(script.journalFile().list("comments").empty());
  EXPECT_EQ(script.what(), (std::vector<std::string>{"comment b1", "comment -", "comment -", "fetch"}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(script.calls[i].operationId, operationId);
  EXPECT_EQ(again.get(), JSONValue::object({{"status", "running"}}));
}

TEST(AmbientActions, AFailedCommentStaysJournaledForTheNextStep) {
  AmbientScript script;
  auto player = script.make();
  script.failNext("comment", "network_error");
  EXPECT_EQ(failureOf(script.start(player->requestComment("b1"))), "network_error");
  EXPECT_EQ(script.journalFile().list("comments").size(), 1u);
  script.commentResults = {JSONValue::object({{"status", "failed"}})};
  EXPECT_EQ(script.poll(*player), "");
  EXPECT_TRUE(player->comments().empty());
}

TEST(AmbientActions, TwentyPendingCommentsRefuseANewCardButAnswerAPendingOne) {
  AmbientScript script;
  JSONValue::Array comments;
  for (int i = 0; i < 20; ++i) {
    comments.push_back(JSONValue::object({{"batchId", "b" + std::to_string(i)}, {"operationId", makeLowerCaseUUID()}}));
  }
  script.writeJournal(script.journalWith({}, comments));
  auto player = script.make();
  EXPECT_EQ(failureOf(script.start(player->requestComment("new"))), "comment_journal_full");
  EXPECT_EQ(failureOf(script.start(player->requestComment("b7"))), "");
  EXPECT_EQ(script.what(), std::vector<std::string>{"comment -"});
  EXPECT_EQ(player->comments().size(), 19u);
  player->stop();
  EXPECT_EQ(failureOf(script.start(player->requestComment("b8"))), "delivery_stopped");
}

TEST(AmbientActions, StopSettlesThePlaybackAndReportsItThoughStopped) {
  struct Case {
    bool dismissed;
    const char* report;
  };
  for (const Case c : {Case{false, "ack del-a playback cancelled"}, Case{true, "ack del-a playback played"}}) {
    AmbientScript script;
    BackendDelivery delivery = playbackDelivery("a");
    script.offered = {delivery};
    auto player = script.make();
    ASSERT_EQ(script.poll(*player), "");
    EXPECT_TRUE(script.gate());
    if (c.dismissed) player->settleSuggestions(delivery, "dismissed");
    const std::string operationId = recordOf(*player, "a")->operationId;
    player->stop();
    EXPECT_EQ(script.journalFile().list("records")[0].text("outcome", ""), c.dismissed ? "played" : "cancelled");
    script.executor.runUntilIdle();
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(script.reports().back(), c.report);
    EXPECT_EQ(script.calls.back().operationId, operationId);
    // A stopped player's steps return at once.
    const std::size_t before = script.calls.size();
    EXPECT_EQ(script.poll(*player), "");
    EXPECT_EQ(script.calls.size(), before);
  }
}

}  // namespace
}  // namespace kw::testing
