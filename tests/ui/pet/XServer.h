#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/guardian/ChildProcess.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tools/xgrab/XDisplay.h"

namespace kwtest {

// A display of the test's own: Xvfb on a free display number with a 24-bit
// screen (1280 × 800 unless `screen` says otherwise), and openbox managing
// its windows, without a compositing manager. Both are ended, by process id,
// with the fixture.
class XServer {
 public:
  explicit XServer(const std::string& screen = "1280x800x24") {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Xvfb writes its display number to descriptor 3 once it listens, then
    // closes it; its first client's connection takes that number. On a pipe
    // of its own, never on standard output, which Xvfb and the keymap
    // compiler it runs still write to.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::vector<std::string> env = environmentWith({});
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int error = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start Xvfb");
    }
    const std::optional<std::string> number = readLine(fds[0], 20000);
    ::close(fds[0]);
    if (!number) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + *number;
    x_ = std::make_unique<kw::XDisplay>(display_);
    // openbox runs its start-up command once it manages windows; a window
    // mapped earlier, while it is still taking over the display, may stay
    // unmanaged. The command's line comes through openbox's own output.
    windowManager_ = std::make_unique<ProgramRun>(
        std::vector<std::string>{"openbox", "--startup", "echo openbox-ready"}, environment());
    for (;;) {
      const std::optional<std::string> line = windowManager_->line(20000);
      if (!line) throw std::runtime_error("openbox did not start");
      if (*line == "openbox-ready") break;
    }
  }

  ~XServer() {
    x_.reset();
    windowManager_.reset();
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      if (!waitForExit(server_, 5000)) {
        ::kill(server_, SIGKILL);
        waitForExit(server_, 5000);
      }
    }
  }

  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }
  kw::XDisplay& x() { return *x_; }
  // The environment a program needs to show its windows here.
  std::vector<std::string> environment() const { return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}; }

 private:
  pid_t server_ = -1;
  std::string display_;
  std::unique_ptr<kw::XDisplay> x_;
  std::unique_ptr<ProgramRun> windowManager_;
};

}  // namespace kwtest
