#include "tests/app/kelwick/testing/BoundProfile.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/json/JSON.h"
#include "tests/tools/petview/ProgramRun.h"

namespace kwtest {

BoundProfile::BoundProfile(std::filesystem::path profile, const std::string& backendTool, const std::string& scenario)
    : profile_(std::move(profile)),
      backend_(std::make_unique<kw::fake::FakeBackend>(kw::fake::FakeScenario::load(scenario))) {
  ProgramRun bind({backendTool, "--profile", profile_.string(), "--keychain-service", "vantrel.kelwick.backend",
                   "connect", backend_->endpoint(), "tok_domain_5b21e0"});
  while (bind.line(30000)) {
  }
  if (bind.wait(30000) != 0) throw std::runtime_error("kelwick-backend could not bind the profile");
}

namespace {

std::optional<kw::JSONValue> findEvent(const std::filesystem::path& file, const std::string& event) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    try {
      kw::JSONValue entry = kw::parseJSON(line);
      if (entry.text("event", "") == event) return entry;
    } catch (const std::exception&) {
      // A line still being written.
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<kw::JSONValue> waitForLogEvent(const std::filesystem::path& file, const std::string& event,
                                             int timeoutMs) {
  const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (notify < 0) throw std::runtime_error("inotify");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::optional<kw::JSONValue> found;
  int watched = -1;
  std::filesystem::path watchedFolder;
  for (;;) {
    // The nearest existing folder on the way to the log: a change there
    // is what can bring the log about.
    std::filesystem::path folder = file.parent_path();
    std::error_code error;
    while (!folder.empty() && !std::filesystem::is_directory(folder, error)) folder = folder.parent_path();
    if (folder != watchedFolder) {
      if (watched >= 0) ::inotify_rm_watch(notify, watched);
      watched = ::inotify_add_watch(notify, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
      watchedFolder = folder;
    }
    // Looked for after the watch is in place, so no write goes unseen.
    if ((found = findEvent(file, event))) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{notify, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    while (::read(notify, buffer, sizeof(buffer)) > 0) {
    }
  }
  ::close(notify);
  return found;
}

}  // namespace kwtest
