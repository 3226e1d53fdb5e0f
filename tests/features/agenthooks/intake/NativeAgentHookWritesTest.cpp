// The hook files are written off the main thread while events go on: events
// that interleave across their saves, a write that fails while others are
// queued behind it, and the object's end with a write on its way.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files/FileCalls.h"
#include "tests/features/agenthooks/intake/AgentHookServiceFixture.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

JSONValue stop(const std::string& cwd, const std::string& session, double at) {
  return JSONValue::object({{"cwd", cwd},
                            {"source", "claude-code"},
                            {"sessionId", session},
                            {"occurredAt", at},
                            {"eventType", "stop"},
                            {"summaryText", "Done in " + session + "."}});
}

// Spawns every event at once, so that each runs up to its first save before
// any write is done, then runs them all to their end. Gives each one's word,
// or its failure's.
std::vector<std::string> together(ManualExecutor& executor, NativeAgentHookService& hooks,
                                  const std::vector<JSONValue>& events) {
  std::vector<TaskHandle<std::string>> handles;
  for (const JSONValue& event : events) handles.push_back(spawn(executor, hooks.ingest(event, hooks.token())));
  const bool ended = executor.runUntil([&] {
    for (const auto& handle : handles) {
      if (!handle.isDone()) return false;
    }
    return true;
  });
  EXPECT_TRUE(ended);
  std::vector<std::string> words;
  for (auto& handle : handles) {
    std::string word;
    const std::string failure = failureWord([&] { word = handle.get(); });
    words.push_back(failure.empty() ? word : failure);
  }
  return words;
}

std::size_t entriesOf(const JSONValue& settings, const std::string& rootPath) {
  std::size_t count = 0;
  for (const JSONValue& entry : settings.list("workspaces")) count += entry.text("rootPath", "") == rootPath;
  return count;
}

// The real file calls, failing the next rename onto "state.json" once armed.
class FailingStateRename final : public FileCalls {
 public:
  int renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
    if (fs::path(to).filename() == "state.json" && armed.exchange(false)) {
      errno = EIO;
      return -1;
    }
    return FileCalls::renameat(fromDirFd, from, toDirFd, to);
  }
  std::atomic<bool> armed = false;
};

TEST_F(AgentHookServiceTest, EventsInterleavingAcrossTheirSavesKeepEachOthersChanges) {
  auto hooks = running();
  // Two sessions of the allowed folder, and two first events of a new one.
  const std::vector<std::string> words =
      together(executor, *hooks,
               {stop("/work/project", "s1", kStart), stop("/work/project", "s2", kStart + 1),
                stop("/work/other", "s3", kStart), stop("/work/other", "s4", kStart)});
  EXPECT_EQ(words, (std::vector<std::string>{"accepted", "accepted", "pending", "pending"}));

  const JSONValue saved = stateFile();
  // Memory and file agree once every write is done.
  EXPECT_EQ(saved, hooks->settingsObject());
  EXPECT_EQ(saved.find("waitSessions")->dictionary().size(), 2u);
  EXPECT_EQ(entriesOf(saved, "/work/other"), 1u);
  for (const JSONValue& entry : saved.list("workspaces")) {
    if (entry.text("rootPath", "") == "/work/project") {
      EXPECT_EQ(entry.find("receivedCount")->number(), 2);
    }
  }
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_NE(facts[0].sourceId(), facts[1].sourceId());
  EXPECT_TRUE(hooks->pending().empty());
  EXPECT_TRUE(pendingFile().values().empty());
}

TEST_F(AgentHookServiceTest, AFailedWriteFailsTheWritesQueuedBehindItAndMemoryFollowsTheFile) {
  FailingStateRename calls;
  auto hooks = running("/work/project", calls);
  const JSONValue before = stateFile();
  int changes = 0;
  hooks->onChange = [&](const JSONValue&) { ++changes; };
  calls.armed = true;
  // The second event's document holds the first one's folder: it may not
  // land when the first write failed.
  EXPECT_EQ(together(executor, *hooks, {stop("/work/a", "s1", kStart), stop("/work/b", "s2", kStart)}),
            (std::vector<std::string>{"hook_write_failed", "hook_write_failed"}));
  EXPECT_EQ(stateFile(), before);
  EXPECT_EQ(hooks->settingsObject(), before);
  EXPECT_GE(changes, 1);
  for (const auto& entry : fs::directory_iterator(hookFolder())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".hook-")) << entry.path();
  }

  // The writes made after the failure was seen go through.
  EXPECT_EQ(together(executor, *hooks, {stop("/work/b", "s2", kStart)}), (std::vector<std::string>{"pending"}));
  EXPECT_EQ(entriesOf(stateFile(), "/work/a"), 0u);
  EXPECT_EQ(entriesOf(stateFile(), "/work/b"), 1u);
  EXPECT_EQ(stateFile(), hooks->settingsObject());
  // A synchronous save of the store's comes after them and keeps them.
  hooks->setEnabled(false);
  EXPECT_EQ(entriesOf(stateFile(), "/work/b"), 1u);
}

TEST_F(AgentHookServiceTest, TheObjectsEndLandsTheWriteOnItsWay) {
  auto hooks = running();
  auto handle = spawn(executor, hooks->ingest(stop("/work/new", "s1", kStart), hooks->token()));
  executor.runUntilIdle();
  hooks.reset();
  executor.runUntil([&] { return handle.isDone(); });
  // Ended with its word when its write was back in time, else given up.
  const std::string failure = failureWord([&] { (void)handle.get(); });
  EXPECT_TRUE(failure.empty() || failure == "other: cancelled") << failure;
  EXPECT_EQ(entriesOf(stateFile(), "/work/new"), 1u);
  EXPECT_EQ(entriesOf(make()->settingsObject(), "/work/new"), 1u);
}

}  // namespace
}  // namespace kw::testing
