#include "tests/tools/petview/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/json/JSON.h"
#include "tests/guardian/ChildProcess.h"

extern char** environ;

namespace kwtest {

std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& change : changes) replaced = replaced || change.substr(0, change.find('=')) == name;
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), changes.begin(), changes.end());
  return out;
}

ProgramRun::ProgramRun(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> env = environmentWith(environment);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  output_ = pipeFds[0];
  if (error != 0) {
    ::close(output_);
    throw std::runtime_error("cannot start " + arguments.at(0));
  }
}

ProgramRun::~ProgramRun() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (!wait(5000)) {
      ::kill(pid_, SIGKILL);
      wait(5000);
    }
  }
  if (output_ >= 0) ::close(output_);
}

std::optional<std::string> ProgramRun::line(int timeoutMs) { return readLine(output_, timeoutMs); }

std::optional<kw::JSONValue> ProgramRun::lineWhere(const std::function<bool(const kw::JSONValue&)>& match,
                                                   int timeoutMs, std::vector<kw::JSONValue>* seen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    const std::optional<std::string> text = line(static_cast<int>(left));
    if (!text) return std::nullopt;
    kw::JSONValue value;
    try {
      value = kw::parseJSON(*text);
    } catch (const std::exception&) {
      continue;  // not ours
    }
    if (seen != nullptr) seen->push_back(value);
    if (match(value)) return value;
  }
}

std::optional<int> ProgramRun::wait(int timeoutMs) {
  if (reaped_) return std::nullopt;
  const std::optional<int> status = waitForExit(pid_, timeoutMs);
  if (status) reaped_ = true;
  return status;
}

}  // namespace kwtest
