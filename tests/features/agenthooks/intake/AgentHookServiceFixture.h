#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "features/agenthooks/NativeAgentHookService.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {

// A token of the shortest length allowed.
inline const std::string kToken(32, 't');
// The virtual clock's wall time at the start of every test.
constexpr double kStart = 1'700'000'000'000;
inline const std::string kScript = "// the hook script\nprocess.exit(0);\n";

template <class T>
T runTask(ManualExecutor& executor, Task<T> task) {
  auto handle = spawn(executor, std::move(task));
  if (!executor.runUntil([&] { return handle.isDone(); })) throw std::runtime_error("the task did not finish");
  return handle.get();
}

// The word of the NativeError a task or call ends with; "" when it ends
// without one (a backend failure's code is given after "backend: ", another
// exception's text after "other: ").
template <class Call>
std::string failureWord(Call&& call) {
  try {
    call();
  } catch (const NativeError& error) {
    return error.message();
  } catch (const BackendFailure& error) {
    return "backend: " + error.code();
  } catch (const std::exception& error) {
    return std::string("other: ") + error.what();
  }
  return "";
}

// A hook folder in a temporary folder, the hook object over it, and the
// store's side of it: a workspace check that answers each root path itself
// unless told otherwise, and uploads that are recorded (or fail on request).
class AgentHookServiceTest : public ::testing::Test {
 protected:
  AgentHookServiceTest() {
    std::filesystem::create_directories(resources / "agent-hooks");
    writeFile(resources / "agent-hooks" / "pet-brannock-agent-hook.js", kScript);
  }

  std::unique_ptr<NativeAgentHookService> make(const std::string& token = kToken,
                                               FileCalls& calls = FileCalls::system()) {
    NativeAgentHooks::Operations operations;
    operations.authorizeWorkspace = [this](std::string rootPath,
                                           std::string intent) -> Task<std::optional<std::string>> {
      intents.push_back(intent);
      if (const auto found = canonical.find(rootPath); found != canonical.end()) co_return found->second;
      co_return rootPath;
    };
    operations.submit = [this](NativeExternalAgentFact fact) -> Task<void> {
      if (submitFailure) throw BackendFailure(*submitFailure);
      facts.push_back(std::move(fact));
      co_return;
    };
    operations.submitWait = [this](JSONValue entry) -> Task<void> {
      if (waitFailure) throw BackendFailure(*waitFailure);
      waitEntries.push_back(std::move(entry));
      co_return;
    };
    return std::make_unique<NativeAgentHookService>(executor, executor.clock(), hookFolder(), token,
                                                    std::move(operations), resources, calls);
  }

  // Made, started (the receiver listens on loopback) and switched on, with
  // `allowed` registered as an allowed workspace.
  std::unique_ptr<NativeAgentHookService> running(const std::string& allowed = "/work/project",
                                                  FileCalls& calls = FileCalls::system()) {
    auto hooks = make(kToken, calls);
    runTask(executor, hooks->start());
    hooks->setEnabled(true);
    if (!allowed.empty()) runTask(executor, hooks->setWorkspace(allowed, "allowed"));
    return hooks;
  }

  std::filesystem::path hookFolder() const { return folder.path() / "agent-hooks"; }
  JSONValue stateFile() const { return parseJSON(readFile(hookFolder() / "state.json")); }
  JSONValue pendingFile() const { return parseJSON(readFile(hookFolder() / "pending.json")); }

  std::string ingest(NativeAgentHookService& hooks, JSONValue event) {
    return runTask(executor, hooks.ingest(std::move(event), hooks.token()));
  }
  // Moves the wall clock (and the executor's timers) forward.
  void advance(double milliseconds) {
    executor.advance(
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double, std::milli>(milliseconds)));
  }

  ManualExecutor executor;
  TemporaryFolder folder;
  std::filesystem::path resources = folder.path() / "resources";
  std::map<std::string, std::optional<std::string>> canonical;
  std::vector<std::string> intents;
  std::optional<std::string> submitFailure;
  std::optional<std::string> waitFailure;
  std::vector<NativeExternalAgentFact> facts;
  std::vector<JSONValue> waitEntries;
};

}  // namespace kw::testing
