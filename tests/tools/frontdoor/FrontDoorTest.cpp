// The front door as a user meets it: each program's answer to --help, to an
// argument it does not take and to a bad input, run as real processes in a
// home folder of their own. A refusal says what is wrong and where, ends
// with a failing status, and leaves nothing behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files/TemporaryFolder.h"

extern char** environ;

namespace {

using kw::testing::TemporaryFolder;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `command` to its end with `input` on its standard input, in this
// process's environment with `set` ("NAME=value") applied and `unset`
// removed. Ended, with its process group, by SIGKILL after a minute.
Outcome run(const std::vector<std::string>& command, const std::string& input, const std::vector<std::string>& set,
            const std::set<std::string>& unset) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = unset.contains(name);
    for (const std::string& change : set) replaced = replaced || change.substr(0, change.find('=')) == name;
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), set.begin(), set.end());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // A group of its own, so that a program that runs on instead of
  // refusing is ended with whatever it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(spawned));
  // The inputs are small: they fit the pipe whole.
  if (!input.empty() && ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("cannot write the input");
  }
  ::close(in[1]);

  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 1000) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        open -= 1;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  if (open > 0) ::kill(-pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// Every path below `folder`, relative to it.
std::set<std::string> contents(const std::filesystem::path& folder) {
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    paths.insert(std::filesystem::relative(entry.path(), folder).string());
  }
  return paths;
}

struct Case {
  // The program and its arguments; "@" stands for the case's folder.
  std::vector<std::string> command;
  std::string input;
  int status;
  // A part of standard error; empty: standard error stays empty.
  std::string err;
  // Parts of standard output.
  std::vector<std::string> out;
};

TEST(FrontDoor, HelpUnknownArgumentsAndBadInputs) {
  const std::string kelwick = KW_KELWICK_PATH;
  const std::string rules = KW_CLIENT_RULES_PATH;
  const std::string rig3gen = KW_RIG3GEN_PATH;
  const std::string petmotion = KW_PETMOTION_PATH;
  const std::string petview = KW_PETVIEW_PATH;
  const std::string unknown = "kelwick --help lists the arguments it takes.";
  const std::string error = R"({"error":"invalid_input"})";
  const std::string twoCommas = "{\n  \"op\": \"speak\",\n  \"text\": \"a\",,\n}";
  const std::vector<Case> cases{
      {{kelwick, "--help"}, "", 0, "", {"usage: kelwick", "--profile DIR", "--smoke DIR", "-platform NAME"}},
      {{kelwick, "--bogus"}, "", 2, "kelwick: unknown argument \"--bogus\"\n" + unknown, {}},
      {{kelwick, "--profile", "@/profile", "stray"}, "", 2, "kelwick: unknown argument \"stray\"", {}},
      // Checked before --help acts, wherever it stands.
      {{kelwick, "--help", "--profile=@/profile", "--bogus"}, "", 2, "unknown argument \"--bogus\"", {}},
      {{kelwick, "--profile"}, "", 2, "kelwick: --profile needs a value: --profile DIR", {}},
      {{kelwick, "--profile="}, "", 2, "kelwick: --profile needs a value", {}},
      {{kelwick, "--profile", "@/profile", "--quiet=1"}, "", 2, "kelwick: --quiet takes no value", {}},
      {{KW_RUN_SCRIPT, "--help"}, "", 0, "", {"usage: scripts/run", "usage: kelwick"}},

      {{rules, "chat_step"}, "{\"state\": ", 1, "kelwick-client-rules: standard input: line 1, column 11: ", {error}},
      {{rules, "text_rules"}, twoCommas, 1, "kelwick-client-rules: standard input: line 3, column 15: ", {error}},
      {{rules, "text_rules"}, "{}", 1, "kelwick-client-rules: standard input: not a text_rules input", {error}},
      {{rules, "chat_steps"}, "", 2, "kelwick-client-rules: unknown entry point \"chat_steps\"", {}},

      {{rig3gen, "@/bad.json", "@/out.rig3"}, "", 1, "rig3gen: @/bad.json: line 2, column 17: Invalid value.", {}},
      {{rig3gen, "@/empty.json", "@/out.rig3"}, "", 1, "rig3gen: @/empty.json: missing \"artMeshes\"", {}},
      {{rig3gen, "@/no-uvs.json", "@/out.rig3"}, "", 1, "rig3gen: @/no-uvs.json: artMeshes[1]: missing \"uvs\"", {}},
      {{rig3gen, "@/misspelt.json", "@/out.rig3"}, "", 1, "unknown member \"artmeshes\"", {}},
      {{rig3gen, "@/missing.json", "@/out.rig3"}, "", 1, "rig3gen: cannot read @/missing.json: No such file", {}},
      {{rig3gen, "--bogus", "@/out.rig3"}, "", 2, "rig3gen: unknown argument \"--bogus\"\nusage: rig3gen", {}},
      {{rig3gen, "--version", "9", "--sample", "@/out.rig3"}, "", 2, "rig3gen: --version needs 1 to 5", {}},

      {{petmotion, "--bogus"}, "", 2, "petmotion: unknown argument \"--bogus\"\nusage: petmotion", {}},
      {{petmotion, "--timeline", "@/bad.json"}, "", 1, "petmotion: @/bad.json: line 2, column 17: ", {}},
      {{petmotion, "--timeline", "@/empty.json"}, "", 1, "petmotion: @/empty.json: ", {}},

      {{petview, "--bogus"}, "", 2, "kelwick-petview: unknown argument \"--bogus\"", {}},
      {{petview, "--offscreen", "--frames", "1", "--snapshot", "@/no/a.png"},
       "",
       1,
       "write the snapshot @/no/a.png",
       {}},

      {{KW_XGRAB_PATH, "--bogus", "@/shot.png"}, "", 2, "kelwick-xgrab: unknown argument \"--bogus\"", {}},
  };

  for (const Case& c : cases) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    const auto place = [&](std::string text) {
      for (std::size_t at = 0; (at = text.find('@', at)) != std::string::npos; at += root.size()) {
        text.replace(at, 1, root);
      }
      return text;
    };
    std::filesystem::create_directory(folder / "home");
    kw::testing::writeFile(folder / "bad.json", "{\n  \"artMeshes\": [,]\n}\n");
    kw::testing::writeFile(folder / "empty.json", "{}");
    kw::testing::writeFile(
        folder / "no-uvs.json",
        R"({"artMeshes": [{"id": "A", "uvs": [0, 0], "indices": [], "keyforms": [{"positions": [0, 0]}]},
                                              {"id": "B", "indices": []}]})");
    kw::testing::writeFile(folder / "misspelt.json", R"({"artmeshes": []})");
    const std::set<std::string> before = contents(folder.path());

    std::vector<std::string> command;
    for (const std::string& part : c.command) command.push_back(place(part));
    const std::string shown = command.front() + (command.size() > 1 ? " " + command[1] : "");
    SCOPED_TRACE(shown);
    const Outcome outcome =
        run(command, c.input, {"HOME=" + root + "/home", std::string("KW_BUILD_DIR=") + KW_BUILD_DIR},
            {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.err.empty()) {
      EXPECT_EQ(outcome.err, "");
    } else {
      EXPECT_NE(outcome.err.find(place(c.err)), std::string::npos) << outcome.err;
    }
    for (const std::string& part : c.out) EXPECT_NE(outcome.out.find(part), std::string::npos) << outcome.out;
    // No profile, log, defaults file or output left behind.
    EXPECT_EQ(contents(folder.path()), before);
  }
}

}  // namespace
