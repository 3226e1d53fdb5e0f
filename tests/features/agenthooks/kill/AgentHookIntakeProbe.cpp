// Coding-agent intake in a process of its own, for the kill table. "events"
// starts the receiver over FOLDER/agent-hooks, allows one workspace and
// takes a permission event and then a stop event of the same session, with
// facts and waits going through a real backend session to ENDPOINT; it
// kills itself with SIGKILL at the point STOP names. "flush" makes the
// object again over the same folder, starts it and flushes.
//
// Points: "submit-before" and "submit-after" around the fact's upload,
// "store-before" before the new fact's "pending.json" is put in place,
// "remove-before" and "remove-after" around the rewrite of "pending.json"
// that drops the sent fact, "wait-accepted" after the backend accepted the
// wait and before "state.json" records it.

#include <fcntl.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/agenthooks/NativeAgentHookService.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/files/FileCalls.h"

namespace {

using namespace kw;

std::string stop;

void killHere(const std::string& point) {
  if (point != stop) return;
  std::cout << point << std::endl;
  ::raise(SIGKILL);
}

// The real file calls, with the kill points around "pending.json".
class KillingFileCalls final : public FileCalls {
 public:
  int renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
    const bool pending = std::filesystem::path(to).filename() == "pending.json";
    if (pending) ++pendingRenames_;
    // The first rename puts the new fact in the buffer; the second drops it.
    if (pending) killHere(pendingRenames_ == 1 ? "store-before" : "remove-before");
    const int result = FileCalls::renameat(fromDirFd, from, toDirFd, to);
    if (pending && pendingRenames_ == 2) killHere("remove-after");
    return result;
  }

 private:
  int pendingRenames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: kw_agenthook_intake_probe events|flush ENDPOINT FOLDER STOP\n";
    return 2;
  }
  const std::string mode = argv[1];
  stop = argv[4];
  const std::filesystem::path folder = argv[3];
  const BackendBinding binding = BackendBinding::make(argv[2], "srv_fake", "acct_fake", "dev_fake", "gen_1");
  auto client = BackendClient::make(binding, "tok_fake_1", nullptr, {}, "en-US", nullptr);
  auto session = std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
  ManualExecutor executor;
  auto run = [&]<class T>(Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntil([&] { return handle.isDone(); });
    return handle.get();
  };

  NativeAgentHooks::Operations operations;
  operations.authorizeWorkspace = [](std::string rootPath, std::string) -> Task<std::optional<std::string>> {
    co_return rootPath;
  };
  operations.submit = [session](NativeExternalAgentFact fact) -> Task<void> {
    killHere("submit-before");
    auto sending = session->submitExternalAgentFact(std::move(fact));
    co_await sending;
    killHere("submit-after");
  };
  operations.submitWait = [session](JSONValue entry) -> Task<void> {
    auto sending = session->submitAgentWait(std::move(entry));
    co_await sending;
    killHere("wait-accepted");
  };
  KillingFileCalls calls;
  try {
    NativeAgentHookService hooks(executor, executor.clock(), folder / "agent-hooks", std::string(48, 'k'),
                                 std::move(operations), folder / "resources", calls);
    run(hooks.start());
    if (mode == "events") {
      hooks.setEnabled(true);
      run(hooks.setWorkspace("/work/project", "allowed"));
      const JSONValue::Object common{{"cwd", "/work/project"}, {"source", "claude-code"}, {"sessionId", "s1"}};
      JSONValue::Object permission = common;
      permission.emplace("eventType", "permission");
      permission.emplace("actionSummary", "Run the database migration");
      std::cout << run(hooks.ingest(JSONValue(std::move(permission)), hooks.token())) << std::endl;
      JSONValue::Object done = common;
      done.emplace("eventType", "stop");
      done.emplace("summaryText", "Migrated the schema.");
      std::cout << run(hooks.ingest(JSONValue(std::move(done)), hooks.token())) << std::endl;
      return 0;
    }
    if (mode == "flush") {
      run(hooks.flush());
      std::cout << "left " << hooks.pending().size() << std::endl;
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "kw_agenthook_intake_probe: " << e.what() << "\n";
    return 1;
  }
  return 2;
}
