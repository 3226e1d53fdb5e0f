// A "browser" read the backend queues reaches the program, which opens
// the browser engine's module for it (it runs none of the engine before)
// and hands the outcome back. The real address policy holds here, so the
// page is one that no resolver knows: the read fails inside the engine,
// and the backend gets that failure.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "backend/records/BackendDeviceReadTask.h"
#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"

namespace {

using namespace std::chrono_literals;

bool mapsEngine(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("libQt6WebEngineCore") != std::string::npos) return true;
  }
  return false;
}

class BrowserRead : public kwtest::KelwickEndToEnd {};

TEST_F(BrowserRead, TheProgramOpensTheEngineForTheBackendsReadAndAnswersIt) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  const double deadline = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      600'000);
  // The device reads run beside the presence of a backend that has it.
  std::string generation;
  bound.backend().withControl([&](kw::fake::FakeControlPlane&, kw::fake::FakeAccount& account) {
    account.capabilities.push_back("presence");
    generation = account.generation;
  });
  bound.backend().withDevices([&](kw::fake::FakeDevicePlane& devices) {
    devices.reads.push_back(kw::BackendDeviceReadTask{generation, "op-b1", "b1", 0, "browser.read", "browser",
                                                      "http://pages.invalid/", deadline}
                                .json());
  });
  // The engine's sandbox refuses the superuser, which CI runs as.
  std::vector<std::string> variables;
  if (::geteuid() == 0) variables.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
  auto run = start({}, KW_RUNTIME_DIR, variables);
  ASSERT_TRUE(kwtest::waitForLogEvent(profile / "logs" / "debug.log", "startup.first_frame", 60000).has_value());

  kw::JSONValue outcome;
  const auto limit = std::chrono::steady_clock::now() + 120s;
  while (outcome.isNull() && std::chrono::steady_clock::now() < limit) {
    bound.backend().withDevices([&](kw::fake::FakeDevicePlane& devices) {
      if (const auto found = devices.outcomes.find("b1"); found != devices.outcomes.end()) outcome = found->second;
    });
    std::this_thread::sleep_for(100ms);
  }
  if (outcome.isNull()) {
    std::ifstream log(profile / "logs" / "debug.log");
    for (std::string line; std::getline(log, line);) {
      if (line.find("device") != std::string::npos || line.find("presence") != std::string::npos ||
          line.find("browser") != std::string::npos || line.find("error") != std::string::npos) {
        std::cerr << line.substr(0, 400) << "\n";
      }
    }
  }
  ASSERT_FALSE(outcome.isNull()) << "no outcome came back";
  EXPECT_EQ(outcome.text("status", ""), "failed") << kw::writeJSON(outcome);
  // The engine came for the read, and the program runs on.
  EXPECT_TRUE(mapsEngine(run->pid()));
  EXPECT_FALSE(run->wait(0).has_value());
}

}  // namespace
