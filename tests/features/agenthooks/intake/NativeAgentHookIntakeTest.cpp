// Events from the agents' hooks: the workspace gate, sessions, waits and
// facts, and what of them survives re-creating the object over its folder.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/async/Sleep.h"
#include "tests/features/agenthooks/intake/AgentHookServiceFixture.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

// An event of the allowed workspace "/work/project" from Claude Code's
// session "s1" at the start time; a member given as null is left out.
JSONValue event(JSONValue::Object members) {
  JSONValue::Object out{{"cwd", "/work/project"},
                        {"source", "claude-code"},
                        {"sessionId", "s1"},
                        {"occurredAt", kStart},
                        {"eventType", "stop"}};
  for (auto& [name, value] : members) {
    if (value.isNull()) {
      out.erase(name);
    } else {
      out.insert_or_assign(name, value);
    }
  }
  return JSONValue(std::move(out));
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const JSONValue::Array& waitsOf(const NativeAgentHookService& hooks) {
  static JSONValue held;
  held = hooks.settingsObject();
  return held.list("waitingRequests");
}

std::vector<std::string> outboxActions(const NativeAgentHookService& hooks) {
  std::vector<std::string> actions;
  const JSONValue settings = hooks.settingsObject();
  for (const JSONValue& entry : settings.list("waitOutbox")) {
    actions.push_back(entry.text("action", "?") + ":" + entry.text("waitId", "?").substr(0, 6));
  }
  return actions;
}

const JSONValue* workspaceEntry(const JSONValue& settings, const std::string& rootPath) {
  for (const JSONValue& entry : settings.list("workspaces")) {
    if (entry.text("rootPath", "") == rootPath) return &entry;
  }
  return nullptr;
}

TEST_F(AgentHookServiceTest, TheWorkspaceGateRegistersNewFoldersAndTakesOnlyAllowedOnes) {
  auto hooks = running();
  canonical["/nowhere"] = std::nullopt;
  canonical["/top"] = "/";
  struct Case {
    const char* what;
    JSONValue::Object members;
    std::string result;
  };
  const Case cases[] = {
      {"no cwd", {{"cwd", nullptr}}, "invalid_workspace"},
      {"relative cwd", {{"cwd", "work/project"}}, "invalid_workspace"},
      {"cwd not a text", {{"cwd", 7}}, "invalid_workspace"},
      {"no folder for it", {{"cwd", "/nowhere"}}, "invalid_workspace"},
      {"the file system's root", {{"cwd", "/top"}}, "invalid_workspace"},
      {"inside the allowed folder", {{"cwd", "/work/project/src/deep"}}, "accepted"},
      {"a sibling with the same prefix", {{"cwd", "/work/project-two"}}, "pending"},
      {"the same new folder again", {{"cwd", "/work/project-two"}, {"summaryText", "again"}}, "pending"},
      {"a parent of the allowed folder", {{"cwd", "/work"}}, "pending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ingest(*hooks, event(c.members)), c.result);
  }
  const JSONValue settings = stateFile();
  // New folders go first, one entry each, as the agent reported them.
  ASSERT_EQ(settings.list("workspaces").size(), 3u);
  EXPECT_EQ(settings.list("workspaces")[0].text("rootPath", ""), "/work");
  const JSONValue* added = workspaceEntry(settings, "/work/project-two");
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, parseJSON(R"({"rootPath":"/work/project-two","status":"pending","source":"claude-code",
      "receivedCount":0,"firstSeenAt":"2023-11-14T22:13:20Z","lastSeenAt":"2023-11-14T22:13:20Z",
      "lastReceivedAt":null})"));
  EXPECT_EQ(facts.size(), 1u);

  // Ignoring a folder answers its status word for every later event.
  runTask(executor, hooks->setWorkspace("/work/project-two", "ignored"));
  EXPECT_EQ(ingest(*hooks, event({{"cwd", "/work/project-two"}})), "ignored");
  EXPECT_EQ(facts.size(), 1u);
}

TEST_F(AgentHookServiceTest, AnEventBelongsToTheDeepestAllowedFolderAndIsCountedThere) {
  auto hooks = running("/work/project");
  runTask(executor, hooks->setWorkspace("/work/project/app", "allowed"));
  advance(5000);
  EXPECT_EQ(ingest(*hooks, event({{"cwd", "/work/project/app/src"}})), "accepted");
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(facts[0].workspaceId(), NativeAgentHookService::hash("/work/project/app"));
  EXPECT_EQ(facts[0].workspaceLabel(), "app");
  const JSONValue settings = stateFile();
  EXPECT_EQ(workspaceEntry(settings, "/work/project/app")->number("receivedCount", -1), 1);
  EXPECT_EQ(workspaceEntry(settings, "/work/project/app")->text("lastReceivedAt", ""), "2023-11-14T22:13:25Z");
  EXPECT_EQ(workspaceEntry(settings, "/work/project")->number("receivedCount", -1), 0);
  EXPECT_TRUE(workspaceEntry(settings, "/work/project")->find("lastReceivedAt")->isNull());
}

TEST_F(AgentHookServiceTest, EachEventTypeHasItsOwnEffect) {
  struct Case {
    const char* what;
    JSONValue::Object members;
    std::string result;
    std::size_t facts;
    std::size_t waits;
  };
  const Case cases[] = {
      {"an unknown type", {{"eventType", "tool-use"}}, "ignored", 0, 0},
      {"no type: a completed turn", {{"eventType", nullptr}}, "accepted", 1, 0},
      {"a type that is not a text", {{"eventType", 3}}, "accepted", 1, 0},
      {"prompt-submit", {{"eventType", "prompt-submit"}}, "accepted", 1, 0},
      {"session-end", {{"eventType", "session-end"}}, "accepted", 1, 0},
      {"a stop that asks nothing", {{"summaryText", "All tests pass."}}, "accepted", 1, 0},
      {"a stop that asks the user",
       {{"summaryText", "Done with the draft. Please confirm the migration plan."}},
       "accepted",
       0,
       1},
      {"permission", {{"eventType", "permission"}, {"actionSummary", "Run rm -rf build"}}, "accepted", 0, 1},
      {"a notification without a kind", {{"eventType", "notification"}}, "accepted", 0, 0},
      {"an idle notification", {{"eventType", "notification"}, {"kind", "idle"}}, "accepted", 0, 1},
      {"a notification of another kind", {{"eventType", "notification"}, {"kind", "bored"}}, "accepted", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(hookFolder());
    facts.clear();
    auto hooks = running();
    const JSONValue before = hooks->settingsObject();
    EXPECT_EQ(ingest(*hooks, event(c.members)), c.result);
    EXPECT_EQ(facts.size(), c.facts);
    EXPECT_EQ(waitsOf(*hooks).size(), c.waits);
    if (c.result == "ignored") {
      EXPECT_EQ(hooks->settingsObject(), before);
    }
  }
}

TEST_F(AgentHookServiceTest, AWaitIsRaisedOnlyForAFreshEventOfAKnownAgent) {
  struct Case {
    const char* what;
    JSONValue::Object members;
    std::string result;
    std::size_t facts;
  };
  const Case cases[] = {
      {"eleven minutes old", {{"occurredAt", kStart - 11 * 60000}}, "expired", 0},
      {"two minutes ahead", {{"occurredAt", kStart + 2 * 60000}}, "expired", 0},
      {"thirty seconds ahead", {{"occurredAt", kStart + 30000}}, "accepted", 0},
      {"given as an internet date-time", {{"occurredAt", "2023-11-14T22:13:20.500Z"}}, "accepted", 0},
      {"no session", {{"sessionId", nullptr}}, "ignored", 0},
      {"another agent", {{"source", "Gemini CLI"}}, "ignored", 0},
      {"Codex", {{"source", "OpenAI Codex"}}, "accepted", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(hookFolder());
    facts.clear();
    waitEntries.clear();
    auto hooks = running();
    JSONValue::Object members = c.members;
    members.emplace("eventType", "permission");
    EXPECT_EQ(ingest(*hooks, event(members)), c.result);
    EXPECT_EQ(waitsOf(*hooks).size(), c.result == "accepted" ? 1u : 0u);
    EXPECT_EQ(waitEntries.size(), c.result == "accepted" ? 1u : 0u);
    EXPECT_EQ(facts.size(), c.facts);
  }

  // With wait notices off a permission raises nothing and adds no fact.
  fs::remove_all(hookFolder());
  auto hooks = running();
  runTask(executor, hooks->setWaitNotificationsEnabled(false));
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}})), "ignored");
  EXPECT_TRUE(waitsOf(*hooks).empty());
  EXPECT_TRUE(facts.empty());
  // An agent other than the two can still add facts.
  EXPECT_EQ(ingest(*hooks, event({{"source", "Gemini CLI"}, {"summaryText", "Refactored the parser."}})), "accepted");
  EXPECT_EQ(ingest(*hooks, event({{"source", "Gemini CLI"}, {"summaryText", "Please confirm the plan."}})), "ignored");
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(facts[0].source(), "gemini cli");
}

TEST_F(AgentHookServiceTest, TheWaitRecordAndItsOutboxEntryCarryDigestsAndRedactedTexts) {
  auto hooks = running("/work/my-app");
  EXPECT_EQ(ingest(*hooks, event({{"cwd", "/work/my-app"},
                                  {"eventType", "permission"},
                                  {"hostApp", "vscode"},
                                  {"actionSummary", repeated("run tests ", 13)}})),
            "accepted");
  ASSERT_EQ(waitEntries.size(), 1u);
  const JSONValue& entry = waitEntries[0];
  const std::string sessionKey =
      NativeAgentHookService::hash(std::string("/work/my-app") + '\0' + "claude-code" + '\0' + "s1");
  const std::string waitText = repeated("run tests ", 12);
  const std::string waitId =
      NativeAgentHookService::hash(sessionKey + '\0' + "permission" + '\0' + "1700000000000" + '\0' + waitText);
  EXPECT_EQ(entry, JSONValue::object({{"operationId", "wait_" + waitId},
                                      {"waitId", waitId},
                                      {"action", "waiting"},
                                      {"sessionId", sessionKey},
                                      {"actor", "Claude Code"},
                                      {"workspaceLabel", "my-app"},
                                      {"kind", "permission"},
                                      {"actionSummary", waitText},
                                      {"occurredAt", kStart}}));
  const JSONValue& record = waitsOf(*hooks).at(0);
  EXPECT_EQ(record.text("sessionId", ""), sessionKey);
  EXPECT_EQ(record.text("workspaceId", ""), NativeAgentHookService::hash("/work/my-app"));
  EXPECT_EQ(record.number("expiresAt", 0), kStart + 600000);
  EXPECT_EQ(record.text("hostApp", ""), "code.desktop");
  // Sent and settled: the outbox is empty again.
  EXPECT_TRUE(outboxActions(*hooks).empty());
}

TEST_F(AgentHookServiceTest, RepeatsAndStaleEventsRaiseNoSecondWait) {
  auto hooks = running();
  // The same permission twice: one wait.
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}})), "accepted");
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}})), "accepted");
  EXPECT_EQ(waitsOf(*hooks).size(), 1u);
  // An idle notification, then another one later: the first stands.
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "notification"}, {"kind", "idle"}, {"occurredAt", kStart + 1}})),
            "accepted");
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "notification"}, {"kind", "idle"}, {"occurredAt", kStart + 2}})),
            "accepted");
  EXPECT_EQ(waitsOf(*hooks).size(), 2u);

  // A stop ends the turn and settles the session's waits.
  EXPECT_EQ(ingest(*hooks, event({{"occurredAt", kStart + 10}})), "accepted");
  EXPECT_TRUE(waitsOf(*hooks).empty());
  EXPECT_EQ(facts.size(), 1u);
  // A permission stamped at the stop's millisecond belongs to the ended
  // turn; one a millisecond later is new.
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}, {"occurredAt", kStart + 10}})), "ignored");
  EXPECT_TRUE(waitsOf(*hooks).empty());
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}, {"occurredAt", kStart + 11}})), "accepted");
  EXPECT_EQ(waitsOf(*hooks).size(), 1u);

  // An older stop changes nothing of the session: a request in it is
  // ignored, a plain one still becomes a fact.
  EXPECT_EQ(ingest(*hooks, event({{"occurredAt", kStart + 5}, {"summaryText", "Please confirm the plan."}})),
            "ignored");
  EXPECT_EQ(waitsOf(*hooks).size(), 1u);
  EXPECT_EQ(ingest(*hooks, event({{"occurredAt", kStart + 5}, {"summaryText", "Refactored."}})), "accepted");
  EXPECT_EQ(waitsOf(*hooks).size(), 1u);
  EXPECT_EQ(facts.size(), 2u);
  EXPECT_EQ(stateFile().find("waitSessions")->dictionary().begin()->second,
            parseJSON(R"({"at":1700000000011,"terminal":false})"));
}

TEST_F(AgentHookServiceTest, AWaitThatEndsBeforeItWasReportedIsNeverReportedAsWaiting) {
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported);
    fs::remove_all(hookFolder());
    waitEntries.clear();
    auto hooks = running();
    if (!reported) waitFailure = "backend_not_connected";
    // Saved before the flush that fails: the hook hears 503, the wait stands.
    const std::string word = failureWord([&] {
      ingest(*hooks, event({{"eventType", "permission"}, {"occurredAt", kStart}}));
    });
    EXPECT_EQ(word, reported ? "" : "backend: backend_not_connected");
    ASSERT_EQ(waitsOf(*hooks).size(), 1u);
    waitFailure.reset();
    // The agent's next prompt settles the wait.
    EXPECT_EQ(ingest(*hooks, event({{"eventType", "prompt-submit"}, {"occurredAt", kStart + 1}})), "accepted");
    EXPECT_TRUE(waitsOf(*hooks).empty());
    std::vector<std::string> sent;
    for (const JSONValue& entry : waitEntries) sent.push_back(entry.text("action", ""));
    EXPECT_EQ(sent, reported ? std::vector<std::string>({"waiting", "clear"}) : std::vector<std::string>({"clear"}));
    EXPECT_TRUE(outboxActions(*hooks).empty());
  }
}

TEST_F(AgentHookServiceTest, AnExpiredWaitGoesOutOnlyAsItsClear) {
  auto hooks = running();
  waitFailure = "backend_not_connected";
  (void)failureWord([&] { ingest(*hooks, event({{"eventType", "permission"}})); });
  ASSERT_EQ(outboxActions(*hooks).size(), 1u);
  // Ten minutes on; the stopped receiver sends nothing but still expires.
  advance(600000);
  hooks->stop();
  waitFailure.reset();
  runTask(executor, hooks->flushWaits());
  EXPECT_TRUE(waitsOf(*hooks).empty());
  EXPECT_TRUE(waitEntries.empty());
  ASSERT_EQ(outboxActions(*hooks).size(), 1u);
  EXPECT_TRUE(outboxActions(*hooks)[0].starts_with("clear:"));
  runTask(executor, hooks->start());
  runTask(executor, hooks->flushWaits());
  ASSERT_EQ(waitEntries.size(), 1u);
  EXPECT_EQ(waitEntries[0].text("action", ""), "clear");
  EXPECT_EQ(waitEntries[0].text("operationId", "").substr(0, 6), "clear_");
}

TEST_F(AgentHookServiceTest, TwentyWaitsAtMostAndSwitchingOffClearsThemInIdOrder) {
  auto hooks = running();
  waitFailure = "backend_not_connected";
  for (int i = 0; i < 20; ++i) {
    (void)failureWord([&] {
      ingest(*hooks, event({{"eventType", "permission"}, {"sessionId", "s" + std::to_string(i)}}));
    });
  }
  ASSERT_EQ(waitsOf(*hooks).size(), 20u);
  EXPECT_EQ(failureWord([&] {
              ingest(*hooks, event({{"eventType", "permission"}, {"sessionId", "s20"}}));
            }),
            "hook_buffer_full");
  EXPECT_EQ(waitsOf(*hooks).size(), 20u);

  hooks->setEnabled(false);
  const JSONValue saved = stateFile();
  EXPECT_EQ(saved.find("enabled")->boolean(), false);
  EXPECT_TRUE(saved.list("waitingRequests").empty());
  std::vector<std::string> ids;
  for (const JSONValue& entry : saved.list("waitOutbox")) {
    EXPECT_EQ(entry.text("action", ""), "clear");
    ids.push_back(entry.text("waitId", ""));
  }
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST_F(AgentHookServiceTest, APresentationNeedsEveryWaitStillInForce) {
  auto hooks = running();
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}, {"sessionId", "a"}, {"hostApp", "com.example.Editor"}})),
            "accepted");
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}, {"sessionId", "b"}, {"hostApp", "code.desktop"}})),
            "accepted");
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}, {"sessionId", "c"}})), "accepted");
  const std::string a = waitsOf(*hooks)[0].text("waitId", "");
  const std::string b = waitsOf(*hooks)[1].text("waitId", "");
  const std::string c = waitsOf(*hooks)[2].text("waitId", "");
  using P = NativeAgentHooks::WaitPresentation;
  const auto present = [](std::optional<std::string> host) -> P { return NativeAgentHooks::Present{std::move(host)}; };
  struct Case {
    const char* what;
    std::vector<std::string> ids;
    std::optional<std::string> frontmost;
    P expected;
  };
  const std::vector<Case> cases = {
      {"no ids", {}, std::nullopt, NativeAgentHooks::StaleWait{}},
      {"one unknown", {a, "gone"}, std::nullopt, NativeAgentHooks::StaleWait{}},
      {"both stand, neither host in front", {b, a}, "other.desktop", present("com.example.Editor")},
      {"both stand, the second's host in front", {a, b}, "code.desktop", NativeAgentHooks::HostFrontmost{}},
      {"no host", {c}, std::nullopt, present(std::nullopt)},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    const P got = hooks->waitPresentation(cs.ids, cs.frontmost);
    EXPECT_EQ(got.index(), cs.expected.index());
    if (const auto* shown = std::get_if<NativeAgentHooks::Present>(&got)) {
      EXPECT_EQ(shown->hostApplication, std::get<NativeAgentHooks::Present>(cs.expected).hostApplication);
    }
  }
  runTask(executor, hooks->setWaitNotificationsEnabled(false));
  EXPECT_TRUE(std::holds_alternative<NativeAgentHooks::StaleWait>(hooks->waitPresentation({a}, std::nullopt)));
}

TEST_F(AgentHookServiceTest, AnEventInFlightWhenTheTokenChangesIsRefused) {
  auto hooks = running();
  bool slow = true;
  NativeAgentHooks::Operations operations;
  // A workspace check that takes a second.
  auto check = [&slow](std::string rootPath, std::string) -> Task<std::optional<std::string>> {
    if (slow) co_await sleep(std::chrono::seconds(1));
    co_return rootPath;
  };
  auto delayed = std::make_unique<NativeAgentHookService>(
      executor, executor.clock(), hookFolder(), kToken,
      NativeAgentHooks::Operations{check, [](NativeExternalAgentFact) -> Task<void> { co_return; },
                                   [](JSONValue) -> Task<void> { co_return; }},
      resources);
  hooks.reset();
  runTask(executor, delayed->start());
  for (const char* change : {"token", "switch", "stop"}) {
    SCOPED_TRACE(change);
    if (delayed->stopped()) runTask(executor, delayed->start());
    delayed->setEnabled(true);
    auto handle = spawn(executor, delayed->ingest(event({}), delayed->token()));
    executor.runUntilIdle();
    if (std::string(change) == "token") delayed->rotateToken(std::string(40, 'n'));
    if (std::string(change) == "switch") delayed->setEnabled(false);
    if (std::string(change) == "stop") delayed->stop();
    executor.advance(std::chrono::seconds(1));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(failureWord([&] { handle.get(); }), "hook_authority_changed");
  }
}

TEST_F(AgentHookServiceTest, IntakeAndWaitsCarryOnOverTheSameFolderAfterARestart) {
  {
    auto hooks = running();
    submitFailure = "backend_not_connected";
    EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}, {"occurredAt", kStart + 10}})), "accepted");
    EXPECT_EQ(failureWord([&] {
                ingest(*hooks, event({{"eventType", "stop"}, {"occurredAt", kStart + 20}, {"sessionId", "s2"}}));
              }),
              "backend: backend_not_connected");
    EXPECT_EQ(ingest(*hooks, event({{"cwd", "/work/new"}})), "pending");
  }
  submitFailure.reset();
  auto hooks = make();
  // Not started: nothing flushes yet.
  runTask(executor, hooks->flush());
  EXPECT_TRUE(facts.empty());
  ASSERT_EQ(hooks->pending().size(), 1u);
  runTask(executor, hooks->start());
  // The wait, the session table and the workspaces were kept.
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}, {"occurredAt", kStart + 10}})), "accepted");
  EXPECT_EQ(waitsOf(*hooks).size(), 1u);
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "permission"}, {"occurredAt", kStart + 5}})), "ignored");
  EXPECT_EQ(ingest(*hooks, event({{"cwd", "/work/new"}})), "pending");
  EXPECT_EQ(stateFile().list("workspaces").size(), 2u);
  // The buffered fact goes out with the next fact, oldest first.
  EXPECT_EQ(ingest(*hooks, event({{"eventType", "session-end"}, {"sessionId", "s2"}, {"occurredAt", kStart + 30}})),
            "accepted");
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(facts[0].eventType(), "stop");
  EXPECT_EQ(facts[1].eventType(), "session-end");
  EXPECT_TRUE(pendingFile().values().empty());
}

}  // namespace
}  // namespace kw::testing
