// The fact buffer: what a fact holds, one fact per event, the file's cap,
// and flushing in order, including facts of a workspace no longer allowed.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/text/Text.h"
#include "tests/features/agenthooks/intake/AgentHookServiceFixture.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

JSONValue stop(const std::string& cwd, const std::string& summary, double at = kStart,
               std::optional<std::string> session = "s1") {
  JSONValue::Object event{
      {"cwd", cwd}, {"source", "codex"}, {"eventType", "stop"}, {"occurredAt", at}, {"summaryText", summary}};
  if (session) event.emplace("sessionId", *session);
  return JSONValue(std::move(event));
}

std::vector<std::string> pendingWorkspaces(const JSONValue& file) {
  std::vector<std::string> ids;
  for (const JSONValue& fact : file.values()) ids.push_back(fact.text("workspaceId", ""));
  return ids;
}

TEST_F(AgentHookServiceTest, AFactCarriesTheBoundedSummaryAndDigests) {
  auto hooks = running("/work/a");
  runTask(executor, hooks->setWorkspace("/work/b", "allowed"));
  const std::string longName = "/work/" + std::string(170, 'n');
  runTask(executor, hooks->setWorkspace(longName, "allowed"));
  std::string wide;
  for (int i = 0; i < 5000; ++i) wide += "\xe6\xbc\xa2";
  EXPECT_EQ(ingest(*hooks, stop("/work/a", std::string(10000, 'a'))), "accepted");
  EXPECT_EQ(ingest(*hooks, stop("/work/b", wide)), "accepted");
  EXPECT_EQ(ingest(*hooks, stop(longName, "done", kStart, std::nullopt)), "accepted");
  ASSERT_EQ(facts.size(), 3u);

  EXPECT_EQ(facts[0].summaryText(), std::string(8192, 'a'));
  EXPECT_EQ(text::characterCount(facts[1].summaryText()), 2730u);
  EXPECT_EQ(facts[1].summaryText().size(), 8190u);
  // The session digest is the session id's alone: the same in both folders.
  EXPECT_EQ(facts[0].sessionId(), NativeAgentHookService::hash("s1"));
  EXPECT_EQ(facts[1].sessionId(), facts[0].sessionId());
  EXPECT_FALSE(facts[2].sessionId());
  EXPECT_EQ(facts[2].workspaceLabel(), std::string(160, 'n'));
  EXPECT_EQ(facts[0].source(), "codex");
  EXPECT_EQ(facts[0].occurredAt(), 1'700'000'000'000);
  const std::string key = std::string("/work/a") + '\0' + "codex" + '\0' + "stop" + '\0' + "1700000000000" + '\0' +
                          NativeAgentHookService::hash("s1") + '\0' + std::string(8192, 'a');
  EXPECT_EQ(facts[0].sourceId(), NativeAgentHookService::hash(key));
}

TEST_F(AgentHookServiceTest, TheSameEventIsOneFactWhileBufferedAndSentAgainLater) {
  auto hooks = running();
  submitFailure = "backend_not_connected";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(failureWord([&] { ingest(*hooks, stop("/work/project", "Refactored.")); }),
              "backend: backend_not_connected");
  }
  EXPECT_EQ(pendingFile().values().size(), 1u);
  submitFailure.reset();
  runTask(executor, hooks->flush());
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_TRUE(pendingFile().values().empty());
  EXPECT_EQ(ingest(*hooks, stop("/work/project", "Refactored.")), "accepted");
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(facts[1].sourceId(), facts[0].sourceId());
}

TEST_F(AgentHookServiceTest, AFullBufferRefusesTheNewFactAndKeepsTheOlderOnes) {
  auto hooks = running();
  submitFailure = "backend_not_connected";
  // Facts of about 8.3 KB each until the next one no longer fits in 1 MiB.
  int stored = 0;
  while (readFile(hookFolder() / "pending.json").size() + 8400 < NativeAgentHookService::fileLimit) {
    (void)failureWord(
        [&] { ingest(*hooks, stop("/work/project", std::string(8000, 'a' + stored % 26), kStart + stored)); });
    ++stored;
  }
  const std::string before = readFile(hookFolder() / "pending.json");
  ASSERT_EQ(pendingFile().values().size(), static_cast<std::size_t>(stored));
  EXPECT_EQ(failureWord([&] { ingest(*hooks, stop("/work/project", std::string(8190, 'z'), kStart + stored)); }),
            "hook_buffer_full");
  EXPECT_EQ(readFile(hookFolder() / "pending.json"), before);
  EXPECT_EQ(hooks->pending().size(), static_cast<std::size_t>(stored));
}

TEST_F(AgentHookServiceTest, IgnoringAWorkspaceDropsItsBufferedFactsAndIntakeGoesOn) {
  auto hooks = running("/work/a");
  runTask(executor, hooks->setWorkspace("/work/b", "allowed"));
  submitFailure = "backend_not_connected";
  int step = 0;
  for (const char* cwd : {"/work/a", "/work/b", "/work/a"}) {
    (void)failureWord([&] { ingest(*hooks, stop(cwd, "step " + std::to_string(++step))); });
  }
  ASSERT_EQ(hooks->pending().size(), 3u);
  runTask(executor, hooks->setWorkspace("/work/a", "ignored"));
  const std::string b = NativeAgentHookService::hash("/work/b");
  EXPECT_EQ(pendingWorkspaces(pendingFile()), std::vector<std::string>{b});
  ASSERT_EQ(hooks->pending().size(), 1u);
  // The facts of the other workspace still go out, and later events too.
  submitFailure.reset();
  runTask(executor, hooks->flush());
  EXPECT_EQ(facts.size(), 1u);
  EXPECT_EQ(ingest(*hooks, stop("/work/b", "next")), "accepted");
  EXPECT_EQ(facts.size(), 2u);
}

TEST_F(AgentHookServiceTest, AFlushPassesOverFactsOfAWorkspaceNoLongerAllowed) {
  submitFailure = "backend_not_connected";
  {
    auto hooks = running("/work/a");
    runTask(executor, hooks->setWorkspace("/work/b", "allowed"));
    for (const char* cwd : {"/work/a", "/work/b"}) {
      (void)failureWord([&] { ingest(*hooks, stop(cwd, std::string("work in ") + cwd)); });
    }
    // The folder's status changed without its facts going: a buffer kept
    // from before, or a status set in the settings document itself.
    JSONValue::Object settings = hooks->settingsObject().dictionary();
    JSONValue::Array workspaces = settings.at("workspaces").values();
    for (JSONValue& entry : workspaces) {
      if (entry.text("rootPath", "") == "/work/a") entry.mutableObject()->insert_or_assign("status", "pending");
    }
    settings.insert_or_assign("workspaces", std::move(workspaces));
    hooks->saveSettings(JSONValue(std::move(settings)));
  }
  submitFailure.reset();
  auto hooks = make();
  ASSERT_EQ(hooks->pending().size(), 2u);
  runTask(executor, hooks->start());
  runTask(executor, hooks->flush());
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(facts[0].workspaceId(), NativeAgentHookService::hash("/work/b"));
  EXPECT_TRUE(pendingFile().values().empty());
  EXPECT_TRUE(hooks->pending().empty());
}

TEST_F(AgentHookServiceTest, AFactIsRemovedOnlyOnceItsRemovalIsOnDisk) {
  auto hooks = running();
  submitFailure = "backend_not_connected";
  (void)failureWord([&] { ingest(*hooks, stop("/work/project", "first")); });
  submitFailure.reset();
  // Sent, but the shortened buffer cannot be written: it stays for the next
  // flush, under the same id.
  fs::create_hard_link(hookFolder() / "pending.json", folder / "second-name.json");
  EXPECT_EQ(failureWord([&] { runTask(executor, hooks->flush()); }), "invalid_hook_file");
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(hooks->pending().size(), 1u);
  fs::remove(folder / "second-name.json");
  runTask(executor, hooks->flush());
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(facts[1].sourceId(), facts[0].sourceId());
  EXPECT_TRUE(hooks->pending().empty());
}

TEST_F(AgentHookServiceTest, ABufferedFactBreakingTheRulesFailsCreation) {
  fs::create_directories(hookFolder());
  writeFile(hookFolder() / "pending.json",
            R"([{"sourceId":"bad id!","occurredAt":1,"source":"codex","eventType":"stop","summaryText":"",)"
            R"("workspaceId":"w","workspaceLabel":"w"}])");
  EXPECT_EQ(failureWord([&] { make(); }), "backend: invalid_agent_fact");
  writeFile(hookFolder() / "pending.json", R"({"not":"a list"})");
  EXPECT_NE(failureWord([&] { make(); }), "");
}

}  // namespace
}  // namespace kw::testing
