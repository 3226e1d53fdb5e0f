// The command line and the profile choice, with the pending folder kept in
// the defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/NativeShellPolicy.h"
#include "app/shell/ShellArguments.h"
#include "services/NativeUserDefaults.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using Args = std::vector<std::string>;

TEST(ShellArguments, SwitchValueRule) {
  struct Case {
    Args arguments;
    std::optional<std::string> value;
  };
  const std::vector<Case> cases{
      {{"kelwick", "--profile=/p"}, "/p"},
      {{"kelwick", "--profile", "/p"}, "/p"},
      // The "=" form wins wherever it stands; of two, the first.
      {{"kelwick", "--profile", "/a", "--profile=/b"}, "/b"},
      {{"kelwick", "--profile=/b", "--profile=/c"}, "/b"},
      // Whatever follows is the value, a switch included.
      {{"kelwick", "--profile", "--quiet"}, "--quiet"},
      {{"kelwick", "--profile"}, std::nullopt},
      {{"kelwick", "--profile="}, ""},
      {{"kelwick", "--profiles=/x"}, std::nullopt},
      {{"--profile=/first-element"}, "/first-element"},
  };
  for (const auto& c : cases) EXPECT_EQ(argument("--profile", c.arguments), c.value) << c.arguments.back();
}

TEST(ShellArguments, LaunchRequestComparesWholeElements) {
  using Request = NativeSingleInstance::Request;
  const std::vector<std::pair<Args, Request>> cases{
      {{"k"}, Request::show},
      {{"k", "--quiet", "--quit-for-update"}, Request::quit},
      {{"k", "--launch-at-login"}, Request::quiet},
      {{"k", "--quiet"}, Request::quiet},
      {{"k", "--quiet=1"}, Request::show},
      {{"k", "--quit-for-update=yes"}, Request::show},
  };
  for (const auto& [arguments, request] : cases) EXPECT_EQ(launchRequest(arguments), request) << arguments.back();
}

// What the program would otherwise ignore and start anyway (on the
// default profile) is refused before anything runs.
TEST(ShellArguments, CheckRefusesWhatTheProgramWouldIgnore) {
  struct Case {
    Args arguments;
    std::optional<std::string> refusal;
    bool help = false;
  };
  const std::vector<Case> cases{
      {{"k"}, std::nullopt},
      {{"k", "--profile", "/p", "--quiet", "--tab=review", "--repo=/r"}, std::nullopt},
      // A switch's value is whatever follows it, as `argument` reads it.
      {{"k", "--profile", "--quiet"}, std::nullopt},
      {{"k", "--profile", "--help"}, std::nullopt},
      {{"k", "--smoke", "/d", "--exit-after-smoke", "--backend-flow-smoke=/f", "--backend-flow-chat"}, std::nullopt},
      {{"k", "-platform", "offscreen", "-style=fusion", "-reverse"}, std::nullopt},
      {{"k", "--quiet", "--help"}, std::nullopt, true},
      {{"k", "--bogus"}, "unknown argument \"--bogus\""},
      {{"k", "--profile", "/p", "stray"}, "unknown argument \"stray\""},
      {{"k", "--help", "--profle=/p"}, "unknown argument \"--profle=/p\""},
      {{"k", "--platform", "offscreen"}, "unknown argument \"--platform\""},
      {{"k", "--profile"}, "--profile needs a value: --profile DIR"},
      {{"k", "--tab="}, "--tab needs a value: --tab NAME"},
      {{"k", "--quiet=yes"}, "--quiet takes no value"},
  };
  for (const auto& c : cases) {
    const ShellArgumentCheck check = checkShellArguments(c.arguments);
    EXPECT_EQ(check.refusal, c.refusal) << c.arguments.back();
    EXPECT_EQ(check.help, c.help) << c.arguments.back();
  }
}

class ProfileChoice : public ::testing::Test {
 protected:
  NativeShellPlace place(bool sandboxed = false) const {
    NativeShellPlace place;
    place.home = folder.path() / "home";
    place.edition.sandboxed = sandboxed;
    place.edition.officialProfileDirectory = DistributionOfficialProfileDirectory::KelwickClient;
    return place;
  }
  std::filesystem::path data() const { return folder.path() / "home" / ".local" / "share"; }

  testing::TemporaryFolder folder;
  MemoryUserDefaults defaults;
};

TEST_F(ProfileChoice, CommandLineWinsAndThePendingFolderIsConsumedAllTheSame) {
  const auto pending = folder.path() / "updated";
  ASSERT_TRUE(NativeShellPolicy::recordUpdateRelaunchProfile(pending, place(), defaults));
  EXPECT_EQ(NativeShellPolicy::chooseProfile({"k", "--profile", "/given"}, place(), defaults), "/given");
  EXPECT_FALSE(defaults.value(NativeShellPolicy::pendingUpdateProfileKey));
  EXPECT_EQ(NativeShellPolicy::chooseProfile({"k"}, place(), defaults), data() / "Kelwick Client");
}

TEST_F(ProfileChoice, PendingFolderUsedOnceWhenAllowed) {
  const auto pending = folder.path() / "updated";
  ASSERT_TRUE(NativeShellPolicy::recordUpdateRelaunchProfile(pending, place(), defaults));
  // --profile as the last argument has no value.
  EXPECT_EQ(NativeShellPolicy::chooseProfile({"k", "--profile"}, place(), defaults), pending);
  EXPECT_EQ(NativeShellPolicy::chooseProfile({"k", "--profile"}, place(), defaults), data() / "Kelwick Client");
}

TEST_F(ProfileChoice, FormerDesktopFoldersRefusedByWholeComponents) {
  std::filesystem::create_directories(data() / "pet-brannock.history-v1" / "inner");
  const std::vector<std::pair<std::filesystem::path, bool>> cases{
      {data() / "pet-brannock.history-v1", false},
      {data() / "pet-brannock.history-v1" / "inner", false},
      {data() / "pet-brannock", false},
      {data() / "Kelwick" / "x", false},
      {data() / "pet-brannock-mine", true},
      {data() / "Kelwick Client", true},
      {"relative/folder", false},
  };
  for (const auto& [path, allowed] : cases) {
    EXPECT_EQ(NativeShellPolicy::allowsProfile(path, place()), allowed) << path;
  }
  // A link into a former folder is that folder.
  std::filesystem::create_directory_symlink(data() / "pet-brannock.history-v1", folder.path() / "link");
  EXPECT_FALSE(NativeShellPolicy::allowsProfile(folder.path() / "link" / "inner", place()));
  // So is a link that dangles into one that does not exist yet, and a
  // chain of links that loops is no profile.
  std::filesystem::create_symlink(data() / "Kelwick" / "later", folder.path() / "dangling");
  EXPECT_FALSE(NativeShellPolicy::allowsProfile(folder.path() / "dangling" / "inner", place()));
  std::filesystem::create_symlink(folder.path() / "loop", folder.path() / "loop");
  EXPECT_FALSE(NativeShellPolicy::allowsProfile(folder.path() / "loop" / "inner", place()));

  // A refused pending folder is dropped without a word: the edition folder.
  defaults.set(NativeShellPolicy::pendingUpdateProfileKey, (data() / "pet-brannock").string());
  EXPECT_EQ(NativeShellPolicy::chooseProfile({"k"}, place(), defaults), data() / "Kelwick Client");
  EXPECT_FALSE(NativeShellPolicy::recordUpdateRelaunchProfile(data() / "pet-brannock", place(), defaults));
  EXPECT_FALSE(defaults.value(NativeShellPolicy::pendingUpdateProfileKey));
}

TEST_F(ProfileChoice, ConfinedEditionKeepsProfilesInItsArea) {
  EXPECT_EQ(NativeShellPolicy::profileRoot(place(true)), data() / "Kelwick");
  EXPECT_EQ(NativeShellPolicy::profileRoot(place(false)), data() / "Kelwick Native Evaluation");
  EXPECT_TRUE(NativeShellPolicy::allowsProfile(data() / "Kelwick" / "p", place(true)));
  EXPECT_FALSE(NativeShellPolicy::allowsProfile(data() / "Kelwick Client", place(true)));
  EXPECT_FALSE(NativeShellPolicy::allowsProfile(data() / "Kelwickish", place(true)));
}

}  // namespace
}  // namespace kw
