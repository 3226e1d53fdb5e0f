#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/SecretServiceItemStore.h"
#include "tests/platform/ItemStoreContract.h"
#include "tests/platform/KeyringTesting.h"
#include "tests/support/files/TemporaryFolder.h"

// These run only inside tests/with-private-keyring, which gives them a new
// keyring on a private bus; CTest starts them that way.

extern char** environ;

namespace kw::platform {
namespace {

std::shared_ptr<ItemStore> makeSecretService() {
  if (!testing::insidePrivateKeyring()) {
    ADD_FAILURE() << testing::kOutsidePrivateKeyring;
    std::abort();
  }
  return std::make_shared<SecretServiceItemStore>();
}
INSTANTIATE_TEST_SUITE_P(SecretService, ItemStoreContract, ::testing::Values(&makeSecretService),
                         [](const auto&) { return std::string("SecretService"); });

// What a keyring manager shows: the label and the three attributes, and the
// secret nowhere but in the item's value.
TEST(SecretServiceItemStoreTest, ItemsCarryLabelAndAttributesButNoSecret) {
  auto store = makeSecretService();
  ItemTag tag = tagOf(0xab);
  ASSERT_TRUE(store->add("Kelwick:ns", "connection", "s3cr3t-token", tag, "Kelwick backend: connection"));
  std::string shown = testing::commandOutput("secret-tool search --all service Kelwick:ns 2>&1");
  EXPECT_NE(shown.find("label = Kelwick backend: connection"), std::string::npos) << shown;
  EXPECT_NE(shown.find("attribute.account = connection"), std::string::npos) << shown;
  EXPECT_NE(shown.find("attribute.tag = " + SecretServiceItemStore::tagText(tag)), std::string::npos) << shown;
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "ab";
  EXPECT_EQ(SecretServiceItemStore::tagText(tag), hex);
  std::size_t secretLines = 0;
  for (std::size_t at = shown.find("s3cr3t-token"); at != std::string::npos; at = shown.find("s3cr3t-token", at + 1)) {
    std::size_t lineStart = shown.rfind('\n', at) + 1;
    EXPECT_EQ(shown.compare(lineStart, 9, "secret = "), 0) << shown;
    ++secretLines;
  }
  EXPECT_EQ(secretLines, 1u);
}

// kw_keyring_add_child in a process of its own, its standard input and
// output on pipes.
class AddChild {
 public:
  AddChild(const std::filesystem::path& lockFile, const std::string& service, int count, const std::string& name) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string lock = lockFile.string(), number = std::to_string(count);
    const char* argv[] = {KW_KEYRING_ADD_CHILD, lock.c_str(), service.c_str(), number.c_str(), name.c_str(), nullptr};
    const int spawned = posix_spawn(&pid_, KW_KEYRING_ADD_CHILD, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    start_ = in[1];
    output_ = out[0];
    if (spawned != 0) throw std::runtime_error("spawn");
  }
  ~AddChild() {
    if (start_ >= 0) ::close(start_);
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  // The next line it prints: "ready" once it reached the keyring, then the
  // outcome of each add. Empty when it ended.
  std::string line() {
    std::string line;
    char c = 0;
    while (::read(output_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Lets it add the next account.
  void go() { ASSERT_EQ(::write(start_, "\n", 1), 1); }
  // Its exit status, once its input is closed.
  int finish() {
    ::close(start_);
    start_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  int start_ = -1;
  int output_ = -1;
};

// Two processes on one profile (the program and kelwick-backend) add the same
// items at the same moment: each item is added by exactly one of them, the
// other finds it there, and the keyring holds each item once, with the
// winner's value.
TEST(SecretServiceItemStoreTest, ProcessesOfOneProfileNeverBothAddAnItem) {
  if (!testing::insidePrivateKeyring()) GTEST_SKIP() << testing::kOutsidePrivateKeyring;
  // A private folder of the test stands for the profile.
  kw::testing::TemporaryFolder profile;
  const std::filesystem::path lockFile = SecretServiceItemStore::lockFileOf(profile.path());
  constexpr int kItems = 40;
  AddChild first(lockFile, "Kelwick:race", kItems, "first");
  AddChild second(lockFile, "Kelwick:race", kItems, "second");
  ASSERT_EQ(first.line(), "ready");
  ASSERT_EQ(second.line(), "ready");
  // Both start each add at the same moment.
  std::map<std::string, std::string> winners;
  int bothAdded = 0, noneAdded = 0;
  for (int i = 0; i < kItems; ++i) {
    first.go();
    second.go();
    const std::string a = first.line(), b = second.line();
    ASSERT_TRUE((a == "0" || a == "1") && (b == "0" || b == "1")) << a << " " << b;
    bothAdded += a == "1" && b == "1";
    noneAdded += a == "0" && b == "0";
    winners["account-" + std::to_string(i)] = a == "1" ? "first" : "second";
  }
  EXPECT_EQ(first.finish(), 0);
  EXPECT_EQ(second.finish(), 0);
  EXPECT_EQ(bothAdded, 0);
  EXPECT_EQ(noneAdded, 0);
  std::map<std::string, std::string> stored;
  std::size_t listed = 0;
  for (const ListedItem& item : SecretServiceItemStore().list("Kelwick:race", "account-", true)) {
    ++listed;
    if (item.account && item.data) stored[*item.account] = *item.data;
  }
  EXPECT_EQ(listed, std::size_t{kItems});
  EXPECT_EQ(stored, winners);

  // The lock file is the profile's own: private, and a link planted in its
  // place is refused instead of followed.
  struct stat info {};
  ASSERT_EQ(::lstat(lockFile.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::filesystem::remove(lockFile);
  std::filesystem::create_symlink(profile.path() / "elsewhere", lockFile);
  SecretServiceItemStore linked(lockFile);
  try {
    linked.add("Kelwick:race", "linked", "x", std::nullopt, "race");
    ADD_FAILURE() << "an add through a linked lock file went ahead";
  } catch (const ItemStoreError& error) {
    EXPECT_EQ(error.status(), ItemStatus::serviceError);
  }
  EXPECT_FALSE(std::filesystem::exists(profile.path() / "elsewhere"));
  EXPECT_EQ(SecretServiceItemStore().read("Kelwick:race", "linked"), std::nullopt);
}

}  // namespace
}  // namespace kw::platform
