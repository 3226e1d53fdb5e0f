// The devices section of the account pane in the kelwick program itself,
// on a display of the test's own with a private Secret Service and the
// fake backend: what the window shows is read from the UI probe, the
// pointer comes from xdotool, and what reached the account is read from
// the fake backend's request log and control plane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeControlPlane.h"
#include "tests/fakebackend/FakeOnboarding.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using kw::JSONValue;

JSONValue device(const std::string& id, const std::string& platform, const std::string& label, bool revoked = false) {
  return JSONValue::object({{"deviceId", id},
                            {"platform", platform},
                            {"label", label},
                            {"createdAt", 1767225600000},
                            {"expiresAt", 4102444800000},
                            {"revoked", revoked}});
}

class DevicesEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string()});
  }
  // Clicks an enabled item, first turning the wheel over the pane's form
  // until the item is inside it.
  bool clickNamed(const std::string& name) {
    for (int turn = 0; turn < 40; ++turn) {
      const auto item = probed(name, [](const JSONValue& found) { return found.flag("enabled", true); });
      if (!item) return false;
      const auto form = probed("native-settings-form", {}, 2000);
      const int y = centreOf(*item).second;
      if (!form || (y > form->number("y", 0) + 8 && y < form->number("y", 0) + form->number("height", 0) - 8)) {
        return clickCentre(*item);
      }
      const auto [fx, fy] = centreOf(*form);
      const bool below = y >= form->number("y", 0) + form->number("height", 0) - 8;
      // No --sync: once the pointer is there it would wait for a move that
      // never comes.
      xdotool({"mousemove", std::to_string(fx), std::to_string(fy), "click", "--repeat", "5", below ? "5" : "4"});
    }
    return false;
  }
  // The account's devices: the fake's list replaced before the program
  // reads it.
  void listDevices(kwtest::BoundProfile& bound, std::vector<JSONValue> devices) {
    bound.backend().withControl([&](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) {
      control.devices = std::move(devices);
    });
  }
  // The shell shows its settings gear once the onboarding is over.
  static void finishOnboarding(kwtest::BoundProfile& bound) {
    bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  }
  std::string selfID(kwtest::BoundProfile& bound) { return bound.backend().account().deviceId; }
  // Starts the program and opens the settings window's account pane.
  std::unique_ptr<kwtest::ProgramRun> openAccountPane() {
    auto program = launch();
    const bool opened = openSettings();
    EXPECT_TRUE(opened) << "no settings window: " << kw::testing::readFile(probe);
    if (!opened) return program;
    EXPECT_TRUE(clickNamed("native-settings-pane-aiAccount"));
    EXPECT_TRUE(probed("native-companion-settings").has_value()) << kw::testing::readFile(probe);
    return program;
  }
  std::size_t sent(kwtest::BoundProfile& bound, const std::string& method, const std::string& route) {
    std::size_t n = 0;
    for (const auto& request : bound.backend().requests()) n += request.method == method && request.route == route;
    return n;
  }
  std::size_t polls(kwtest::BoundProfile& bound) {
    std::size_t n = 0;
    for (const auto& request : bound.backend().requests()) {
      n += request.method == "GET" && request.route.starts_with("v1/pairing/challenges/");
    }
    return n;
  }
  // The text the screen's QR code holds, read by zbarimg from a grab of
  // the whole screen; empty when none reads.
  std::string screenCode() {
    const kw::XDisplay::Image screen = server.x().grab(server.x().root());
    const std::filesystem::path file = folder.path() / "screen.ppm";
    {
      std::FILE* out = std::fopen(file.c_str(), "wb");
      if (!out) return "";
      std::fprintf(out, "P6\n%d %d\n255\n", screen.width, screen.height);
      for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) std::fwrite(screen.at(x, y), 1, 3, out);
      }
      std::fclose(out);
    }
    auto zbar = run({"zbarimg", "--raw", "-q", file.string()});
    std::string text;
    while (auto line = zbar->line(20000)) text += *line;
    zbar->wait(20000);
    return text;
  }
};

TEST_F(DevicesEndToEnd, ListsThisComputerFirstPagesThroughAndRevokesAPhone) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  bound.withoutDeliveries();
  finishOnboarding(bound);
  const std::string self = selfID(bound);
  std::vector<JSONValue> devices{device("phone-12345678", "ios", "Phone")};
  for (int i = 0; i < 63; ++i) devices.push_back(device("device-" + std::to_string(i), "windows", "Desk " + std::to_string(i)));
  devices.push_back(device(self, "macos", "This one"));
  ASSERT_EQ(devices.size(), 65u);
  listDevices(bound, devices);
  auto program = openAccountPane();

  // The first page: this computer is not on it yet; "Load more" reads 30
  // more and then the last 5, and goes.
  ASSERT_TRUE(probed("native-companion-device-device-28").has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickNamed("native-companion-load-more"));
  ASSERT_TRUE(probed("native-companion-device-device-58", {}, 30000).has_value());
  ASSERT_TRUE(clickNamed("native-companion-load-more"));
  const auto mine = probed("native-companion-device-" + self, {}, 30000);
  ASSERT_TRUE(mine.has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probeShows([](const std::vector<JSONValue>& items) {
                return !named(items, "native-companion-load-more");
              }, 10000).has_value());
  EXPECT_EQ(sent(bound, "GET", "v1/devices"), 3u);
  // This computer above every other row.
  const auto phone = probed("native-companion-device-phone-12345678");
  ASSERT_TRUE(phone.has_value());
  EXPECT_LT(mine->number("y", 0), phone->number("y", 0));

  // Revoking the phone through the dialog (the program speaks the test
  // environment's Japanese).
  ASSERT_TRUE(clickNamed("native-companion-revoke-phone-12345678"));
  ASSERT_TRUE(clickNamed("native-companion-revoke-confirm"));
  EXPECT_TRUE(probed("native-companion-device-detail-phone-12345678", [](const JSONValue& item) {
                return item.text("text", "").find("承認は取り消されました") != std::string::npos;
              }, 30000).has_value())
      << kw::testing::readFile(probe);
  EXPECT_EQ(sent(bound, "POST", "v1/devices/revoke"), 1u);
  EXPECT_TRUE(probeShows([](const std::vector<JSONValue>& items) {
                return !named(items, "native-companion-revoke-phone-12345678");
              }, 10000).has_value());
}

TEST_F(DevicesEndToEnd, PairsAnotherDeviceThroughTheQRCodeAndStopsPollingWhenDone) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  bound.withoutDeliveries();
  finishOnboarding(bound);
  listDevices(bound, {device(selfID(bound), "macos", "This one")});
  auto program = openAccountPane();
  ASSERT_TRUE(probed("native-companion-device-" + selfID(bound)).has_value());

  ASSERT_TRUE(clickNamed("native-companion-add"));
  ASSERT_TRUE(probed("native-companion-qr", {}, 30000).has_value()) << kw::testing::readFile(probe);
  std::string challengeId;
  std::string code;
  bound.backend().withControl([&](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) {
    for (const auto& [id, challenge] : control.challenges) {
      if (id.starts_with("chal0")) {
        challengeId = id;
        code = challenge.code;
      }
    }
  });
  ASSERT_FALSE(challengeId.empty());
  const std::string invitation = R"({"challengeId":")" + challengeId + R"(","code":")" + code +
                                 R"(","endpoint":")" + [&] {
                                   std::string escaped;
                                   for (char c : bound.backend().endpoint()) {
                                     if (c == '/') escaped += '\\';
                                     escaped += c;
                                   }
                                   return escaped;
                                 }() + R"("})";
  std::string read;
  for (int attempt = 0; attempt < 5 && read != invitation; ++attempt) read = screenCode();
  EXPECT_EQ(read, invitation);

  ASSERT_TRUE(clickNamed("native-companion-code-toggle"));
  EXPECT_TRUE(probed("native-companion-payload", [&](const JSONValue& item) {
                return item.text("text", "") == challengeId + " " + code;
              }, 10000).has_value())
      << kw::testing::readFile(probe);

  // Another device asks to join: the sheet shows it within one poll.
  bound.backend().withControl([&](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) {
    kw::fake::FakeControlPlane::PairingRequest made;
    made.challengeId = challengeId;
    made.requestId = "request-e2e-1";
    made.deviceId = "phone-new-0987654321";
    made.platform = "ios";
    made.label = "Anna's phone";
    made.claimSecret = "secret";
    control.requests[made.requestId] = made;
    control.challenges[challengeId].requestId = made.requestId;
  });
  ASSERT_TRUE(probed("native-companion-request-title", [](const JSONValue& item) {
                return item.text("text", "") == "Anna's phone が接続を求めています";
              }, 10000).has_value())
      << polls(bound) << " polls; " << kw::testing::readFile(profile / "logs" / "debug.log").substr(0, 20000)
      << kw::testing::readFile(probe);
  ASSERT_TRUE(clickNamed("native-companion-approve"));
  const bool approved = server.x().waitOnDesktop(
      [&] {
        for (const auto& request : bound.backend().requests()) {
          const auto body = kw::tryParseJSON(request.body);
          if (request.route == "v1/pairing/confirm" && body && body->text("requestId", "") == "request-e2e-1" &&
              body->flag("approve", false)) {
            return true;
          }
        }
        return false;
      },
      10000);
  EXPECT_TRUE(approved);

  // The other device completes: the next poll reloads the list with it.
  bound.backend().withControl([&](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) {
    auto& made = control.requests["request-e2e-1"];
    made.state = "completed";
    made.sessionToken = "tok-other-device";
    control.devices.push_back(device(made.deviceId, made.platform, made.label));
  });
  EXPECT_TRUE(probed("native-companion-device-phone-new-0987654321", {}, 15000).has_value())
      << kw::testing::readFile(probe);

  // "Done": no poll for ten seconds.
  ASSERT_TRUE(clickNamed("native-companion-done"));
  ASSERT_TRUE(probeShows([](const std::vector<JSONValue>& items) {
                return !named(items, "native-companion-pairing-sheet");
              }, 10000).has_value());
  const std::size_t before = polls(bound);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  EXPECT_EQ(polls(bound), before);
}

}  // namespace
