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
    : BoundProfile(std::move(profile), backendTool, scenario, "", "tok_domain_5b21e0") {}

BoundProfile::BoundProfile(std::filesystem::path profile, const std::string& backendTool, const std::string& scenario,
                           const std::string& variant, const std::string& setupToken)
    : profile_(std::move(profile)),
      backend_(std::make_unique<kw::fake::FakeBackend>(kw::fake::FakeScenario::load(scenario, variant))) {
  ProgramRun bind({backendTool, "--profile", profile_.string(), "--keychain-service", "vantrel.kelwick.backend",
                   "connect", backend_->endpoint(), setupToken});
  while (bind.line(30000)) {
  }
  if (bind.wait(30000) != 0) throw std::runtime_error("kelwick-backend could not bind the profile");
}

namespace {

std::optional<kw::JSONValue> findEntry(const std::filesystem::path& file,
                                       const std::function<bool(const kw::JSONValue&)>& match) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    try {
      kw::JSONValue entry = kw::parseJSON(line);
      if (match(entry)) return entry;
    } catch (const std::exception&) {
      // A line still being written.
    }
  }
  return std::nullopt;
}

}  // namespace

void BoundProfile::withoutDeliveries() {
  backend_->withDeliveries([](kw::fake::FakeDeliveryPlane& plane) { plane.deliveries.clear(); });
}

bool waitForFileChange(const std::filesystem::path& file, const std::function<bool()>& ready, int timeoutMs) {
  const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (notify < 0) throw std::runtime_error("inotify");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool found = false;
  int watched = -1;
  std::filesystem::path watchedFolder;
  for (;;) {
    // The nearest existing folder on the way to the file: a change there
    // is what can bring the file about.
    std::filesystem::path folder = file.parent_path();
    std::error_code error;
    while (!folder.empty() && !std::filesystem::is_directory(folder, error)) folder = folder.parent_path();
    if (folder != watchedFolder) {
      if (watched >= 0) ::inotify_rm_watch(notify, watched);
      watched = ::inotify_add_watch(notify, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
      watchedFolder = folder;
    }
    // Looked at after the watch is in place, so no write goes unseen.
    if ((found = ready())) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd events{notify, POLLIN, 0};
    if (::poll(&events, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    while (::read(notify, buffer, sizeof(buffer)) > 0) {
    }
  }
  ::close(notify);
  return found;
}

std::optional<kw::JSONValue> waitForLogEntry(const std::filesystem::path& file,
                                             const std::function<bool(const kw::JSONValue&)>& match,
                                             int timeoutMs) {
  std::optional<kw::JSONValue> found;
  waitForFileChange(file, [&] { return (found = findEntry(file, match)).has_value(); }, timeoutMs);
  return found;
}

std::optional<kw::JSONValue> waitForLogEvent(const std::filesystem::path& file, const std::string& event,
                                             int timeoutMs) {
  return waitForLogEntry(file, [&](const kw::JSONValue& entry) { return entry.text("event", "") == event; },
                         timeoutMs);
}

}  // namespace kwtest
