// The hook folder and its files: token rule, folder and file checks, the
// safe write, the settings document and what the settings pages see.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/features/agenthooks/intake/AgentHookServiceFixture.h"
#include "tests/support/files/FaultyFileCalls.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> hookTemporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".hook-")) names.push_back(entry.path().filename());
  }
  return names;
}

TEST_F(AgentHookServiceTest, TokensAreCountedInBytesAndRefusedOutsideTheRule) {
  struct Case {
    std::string token;
    bool accepted;
  };
  const std::string cjk = "\xe6\xbc\xa2";  // three bytes, one character
  const Case cases[] = {
      {std::string(31, 'a'), false},
      {std::string(32, 'a'), true},
      {std::string(256, 'a'), true},
      {std::string(257, 'a'), false},
      {std::string(40, 'a') + "\n", false},
      {"\n" + std::string(40, 'a'), false},
      // 11 characters, 33 bytes.
      {[&] {
         std::string t;
         for (int i = 0; i < 11; ++i) t += cjk;
         return t;
       }(),
       true},
      // 86 characters, 258 bytes.
      {[&] {
         std::string t;
         for (int i = 0; i < 86; ++i) t += cjk;
         return t;
       }(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token.size());
    EXPECT_EQ(failureWord([&] { make(c.token); }), c.accepted ? "" : "invalid_hook_token");
  }
  auto hooks = make();
  EXPECT_EQ(failureWord([&] { hooks->rotateToken(std::string(31, 'a')); }), "invalid_hook_token");
  EXPECT_EQ(hooks->token(), kToken);
}

TEST_F(AgentHookServiceTest, TheFolderIsPrivateAndMayNotLieBehindALink) {
  auto hooks = make();
  EXPECT_EQ(modeOf(hookFolder()), 0700u);

  // The folder itself a link, and a parent of it a link, whether or not the
  // folder exists already.
  fs::create_directories(folder / "real" / "agent-hooks");
  fs::create_directory_symlink(folder / "real", folder / "parent-link");
  fs::create_directory_symlink(folder / "real" / "agent-hooks", folder / "folder-link");
  for (const fs::path& path :
       {folder / "folder-link", folder / "parent-link" / "agent-hooks", folder / "parent-link" / "new-folder"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(failureWord([&] { NativeAgentHookService(executor, executor.clock(), path, kToken, {}, resources); }),
              "invalid_hook_directory");
  }
}

TEST_F(AgentHookServiceTest, TheSettingsDocumentIsReadAsItStands) {
  {
    auto hooks = make();
    EXPECT_EQ(hooks->settingsObject(), parseJSON(R"({"enabled":false,"workspaces":[],"waitingRequests":[]})"));
  }
  writeFile(hookFolder() / "state.json", "null");
  {
    auto hooks = make();
    EXPECT_TRUE(hooks->settingsObject().isNull());
    EXPECT_EQ(hooks->publicSettings(), parseJSON(R"({"notifyWaits":true,"hasToken":true})"));
    EXPECT_EQ(hooks->status().find("enabled")->boolean(), false);
    // An edit starts from an empty object.
    hooks->setEnabled(true);
    EXPECT_EQ(stateFile(), parseJSON(R"({"enabled":true})"));
  }
  writeFile(hookFolder() / "state.json", "{broken");
  EXPECT_NE(failureWord([&] { make(); }), "");
}

TEST_F(AgentHookServiceTest, PublicSettingsHideTheWaitQueues) {
  fs::create_directories(hookFolder());
  writeFile(hookFolder() / "state.json",
            R"({"enabled":true,"notifyWaits":"yes","waitOutbox":[1],"waitSessions":{"a":1},"workspaces":[]})");
  auto hooks = make();
  EXPECT_EQ(hooks->publicSettings(),
            parseJSON(R"({"enabled":true,"notifyWaits":true,"workspaces":[],"hasToken":true})"));
  writeFile(hookFolder() / "state.json", R"({"notifyWaits":false})");
  EXPECT_EQ(make()->publicSettings().find("notifyWaits")->boolean(), false);
}

TEST_F(AgentHookServiceTest, FilesThatAreNotPlainSingleFilesAreRefused) {
  fs::create_directories(hookFolder());
  const fs::path state = hookFolder() / "state.json";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"over 1 MiB",
       [&] {
         std::string big = "[" + std::string(NativeAgentHookService::fileLimit - 2, ' ') + "]";
         writeFile(state, big + " ");
       }},
      {"second hard link",
       [&] {
         writeFile(folder / "elsewhere.json", "{}");
         fs::create_hard_link(folder / "elsewhere.json", state);
       }},
      {"symbolic link",
       [&] {
         writeFile(folder / "target.json", "{}");
         fs::create_symlink(folder / "target.json", state);
       }},
      {"folder", [&] { fs::create_directory(state); }},
      {"fifo", [&] { ::mkfifo(state.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(state);
    fs::remove(folder / "elsewhere.json");
    fs::remove(folder / "target.json");
    c.plant();
    EXPECT_EQ(failureWord([&] { make(); }), "invalid_hook_file");
    EXPECT_EQ(failureWord([&] { NativeAgentHookService::write("{}", state); }), "invalid_hook_file");
  }
  // Exactly 1 MiB is read.
  fs::remove_all(state);
  writeFile(state, "[" + std::string(NativeAgentHookService::fileLimit - 2, ' ') + "]");
  EXPECT_EQ(NativeAgentHookService::read(state)->size(), NativeAgentHookService::fileLimit);
}

TEST_F(AgentHookServiceTest, ALinkToNothingIsNoFileAndAWriteReplacesTheLinkItself) {
  fs::create_directories(hookFolder());
  const fs::path state = hookFolder() / "state.json";
  fs::create_symlink(folder / "missing.json", state);
  EXPECT_FALSE(NativeAgentHookService::read(state));
  auto hooks = make();
  hooks->setEnabled(true);
  EXPECT_FALSE(fs::is_symlink(state));
  EXPECT_FALSE(fs::exists(folder / "missing.json"));
  EXPECT_EQ(stateFile().find("enabled")->boolean(), true);
  EXPECT_EQ(modeOf(state), 0600u);
}

TEST_F(AgentHookServiceTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  fs::create_directories(hookFolder());
  const fs::path target = hookFolder() / "pending.json";
  // create, write, fsync, close, rename, then the folder's open and fsync.
  for (const std::string step : {"open file", "write", "fsync file", "rename", "open folder", "fsync folder"}) {
    SCOPED_TRACE(step);
    writeFile(target, "old");
    FaultyFileCalls calls;
    calls.failWhileNamed({step}, EIO);
    EXPECT_EQ(failureWord([&] { NativeAgentHookService::write("new", target, calls); }), "hook_write_failed");
    // Before the rename the old content stands; the folder's flush comes after it.
    const bool renamed = step == "open folder" || step == "fsync folder";
    EXPECT_EQ(readFile(target), renamed ? "new" : "old");
    EXPECT_TRUE(hookTemporaries(hookFolder()).empty());
  }
}

TEST_F(AgentHookServiceTest, AFailedSaveLeavesTheDocumentInMemoryAsItWas) {
  auto hooks = make();
  hooks->setEnabled(true);
  int changes = 0;
  hooks->onChange = [&](const JSONValue& shown) {
    ++changes;
    EXPECT_TRUE(shown.find("hasToken"));
  };
  // A second name for the file makes every later write refuse it.
  fs::create_hard_link(hookFolder() / "state.json", folder / "second-name.json");
  EXPECT_EQ(failureWord([&] { hooks->setEnabled(false); }), "invalid_hook_file");
  EXPECT_EQ(hooks->settingsObject().find("enabled")->boolean(), true);
  EXPECT_EQ(changes, 0);
  fs::remove(folder / "second-name.json");
  hooks->setEnabled(false);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace kw::testing
