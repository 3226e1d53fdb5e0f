// The backend check killed between its steps, over the real Secret Service:
// the journal record is written before the command leaves, and whatever
// survives lets a new process resume the same check, never a new one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "backend/session/NativeBackendSession.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"

namespace kw::testing {
namespace {

// A child process whose standard output the test reads line by line.
class Child {
 public:
  explicit Child(std::vector<std::string> arguments) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    output_ = ::fdopen(out[0], "r");
  }
  ~Child() {
    if (pid_ > 0) kill();
    if (output_) std::fclose(output_);
  }

  // The next line it wrote, without its line feed; empty at its end.
  std::string line() {
    char buffer[512];
    if (!std::fgets(buffer, sizeof buffer, output_)) return "";
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  void kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* output_ = nullptr;
};

class BackendCheckCrash : public FakeBackendTest {
 protected:
  void SetUp() override {
    if (!std::getenv("KW_PRIVATE_KEYRING")) GTEST_SKIP() << "runs inside tests/with-private-keyring";
  }

  BackendBinding binding() const {
    fake::FakeAccount account = backend.account();
    return BackendBinding::make(backend.endpoint(), account.serverId, account.accountId, account.deviceId,
                                account.generation);
  }

  std::vector<std::string> probe(std::int64_t revision, bool pause) const {
    fake::FakeAccount account = backend.account();
    std::vector<std::string> arguments{KW_ONBOARDING_PROBE, backend.endpoint(),      account.tokens.front(),
                                       account.serverId,    account.accountId,       account.deviceId,
                                       account.generation,  std::to_string(revision)};
    if (pause) arguments.emplace_back("pause-after-save");
    return arguments;
  }

  // What the next run of the program makes: the vault over the same items.
  NativeBackendSession restarted() {
    vault = KeychainBackendStore::make("Kelwick", "crash", std::make_shared<platform::SecretServiceItemStore>());
    auto client =
        BackendClient::make(binding(), backend.account().tokens.front(), nullptr, configuration, "en-US", nullptr);
    return NativeBackendSession(client, {}, vault, nullptr);
  }

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  std::vector<std::string> checkCommands() {
    std::vector<std::string> ids;
    backend.withOnboarding([&](fake::FakeOnboarding& onboarding) { ids = onboarding.checkCommands; });
    return ids;
  }

  std::shared_ptr<KeychainBackendStore> vault;
};

TEST_F(BackendCheckCrash, KilledAfterTheRecordWasSavedBeforeTheCommand) {
  backend.withOnboarding([](fake::FakeOnboarding& onboarding) { onboarding.revision = 4; });
  std::string journaled;
  {
    Child child(probe(4, true));
    std::string said = child.line();
    ASSERT_EQ(said.rfind("saved ", 0), 0u) << said;
    journaled = said.substr(6);
    child.kill();
  }
  EXPECT_TRUE(checkCommands().empty());

  NativeBackendSession session = restarted();
  OnboardingView view = run(session.onboarding());
  EXPECT_FALSE(view.backendCheck);
  std::optional<PendingBackendCheck> pending = run(session.pendingBackendCheck());
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->operationId, journaled);
  EXPECT_EQ(pending->expectedRevision, 4);

  view = run(session.recoverBackendCheck());
  ASSERT_TRUE(view.backendCheck);
  EXPECT_EQ(view.backendCheck->operationId, journaled);
  EXPECT_EQ(checkCommands(), std::vector<std::string>{journaled});

  backend.withOnboarding([](fake::FakeOnboarding& onboarding) { onboarding.complete("health-1"); });
  run(session.onboarding());
  EXPECT_FALSE(run(session.pendingBackendCheck()));
}

TEST_F(BackendCheckCrash, KilledWhileTheBackendHeldTheAnswerToTheCommand) {
  backend.withOnboarding([](fake::FakeOnboarding& onboarding) {
    onboarding.revision = 2;
    onboarding.holdCommands = true;
  });
  {
    Child child(probe(2, false));
    ASSERT_TRUE(backend.waitForRequests(1));  // the command, sent after the save
    // The command arrived: its id is already journaled.
    std::vector<std::string> commands = checkCommands();
    ASSERT_EQ(commands.size(), 1u);
    auto vaultNow =
        KeychainBackendStore::make("Kelwick", "crash", std::make_shared<platform::SecretServiceItemStore>());
    auto journaledNow = run(vaultNow->pendingBackendCheck(binding()));
    ASSERT_TRUE(journaledNow);
    EXPECT_EQ(journaledNow->operationId, commands[0]);
    child.kill();
  }
  backend.withOnboarding([](fake::FakeOnboarding& onboarding) { onboarding.holdCommands = false; });
  backend.release();
  const std::string sentId = checkCommands().at(0);

  NativeBackendSession session = restarted();
  OnboardingView view = run(session.onboarding());
  ASSERT_TRUE(view.backendCheck);
  EXPECT_EQ(view.backendCheck->operationId, sentId);
  EXPECT_EQ(view.backendCheck->status, OnboardingView::BackendCheck::Status::running);
  try {
    run(session.recoverBackendCheck());
    ADD_FAILURE() << "recovered a running check";
  } catch (const BackendFailure& failure) {
    EXPECT_EQ(failure.code(), "onboarding_check_not_recoverable");
  }
  ASSERT_TRUE(run(session.pendingBackendCheck()));
  EXPECT_EQ(checkCommands().size(), 1u);

  backend.withOnboarding([](fake::FakeOnboarding& onboarding) { onboarding.complete("health-2"); });
  view = run(session.onboarding());
  EXPECT_EQ(view.backendHealth->id, "health-2");
  EXPECT_FALSE(run(session.pendingBackendCheck()));
}

}  // namespace
}  // namespace kw::testing
