// The developer tools in the kelwick program itself, on a display of the
// test's own inside a private D-Bus session, bound to the fake backend:
// what the window shows is read from the program's UI probe file and the
// pointer comes from xdotool.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeOnboarding.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

class DevToolsEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string()});
  }
};

TEST_F(DevToolsEndToEnd, FiveTapsUnlockTheDeveloperToolsWhoseRuntimeCardShowsTheBackend) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  auto program = launch();
  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);
  const auto about = probed("native-settings-pane-about");
  ASSERT_TRUE(about.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*about));
  const auto build = probed("native-about-build");
  ASSERT_TRUE(build.has_value()) << kw::testing::readFile(probe);
  // Apart enough that no two make a double click.
  ASSERT_TRUE(clickCentre(*build));
  ASSERT_TRUE(xdotool({"click", "--repeat", "4", "--delay", "600", "1"}));
  const auto tools = probed("native-settings-developer-tools");
  ASSERT_TRUE(tools.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*tools));

  // The runtime card: the fake backend's address and its capabilities.
  const std::string endpoint = bound.backend().endpoint();
  const auto backendLine = probed("native-developer-runtime-line-7", [&](const kw::JSONValue& item) {
    return item.text("text", "").find(endpoint.substr(0, endpoint.find_last_not_of('/') + 1)) != std::string::npos;
  });
  EXPECT_TRUE(backendLine.has_value()) << endpoint << "\n" << kw::testing::readFile(probe);
  // The demo account's session offers the second memory among others,
  // listed in order.
  const auto capabilities = probed("native-developer-runtime-line-8", [](const kw::JSONValue& item) {
    const std::string text = item.text("text", "");
    const std::size_t offers = text.find("capability-offers, ");
    const std::size_t feed = text.find("character.feed, ");
    const std::size_t memory = text.find("memory.v2");
    return offers != std::string::npos && feed != std::string::npos && memory != std::string::npos &&
           offers < feed && feed < memory;
  });
  EXPECT_TRUE(capabilities.has_value()) << kw::testing::readFile(probe);
}

}  // namespace
