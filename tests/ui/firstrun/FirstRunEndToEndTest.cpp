// The first-run pages in the kelwick program itself, on a display of the
// test's own inside a private D-Bus session: what the window shows is read
// from the program's UI probe file, the pointer and the keys come from
// xdotool, and what reached the backend from the fake backend's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

class FirstRunEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string()});
  }

  static std::function<bool(const kw::JSONValue&)> enabled() {
    return [](const kw::JSONValue& item) { return item.flag("enabled", false); };
  }
  static std::function<bool(const kw::JSONValue&)> texted(const std::string& text) {
    return [text](const kw::JSONValue& item) { return item.text("text", "") == text; };
  }
  bool click(const kw::JSONValue& item) {
    const int x = static_cast<int>(item.number("x", 0) + item.number("width", 0) / 2);
    const int y = static_cast<int>(item.number("y", 0) + item.number("height", 0) / 2);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  // Clicks the item once the probe shows it enabled.
  void press(const std::string& name) {
    const auto item = probed(name, enabled());
    ASSERT_TRUE(item.has_value()) << name << " never showed enabled:\n" << kw::testing::readFile(probe);
    ASSERT_TRUE(click(*item));
  }

  // From the meeting page: pastes `invitation` into the pairing form and
  // sends the request; the page then waits for the approval.
  void requestPairing(const std::string& invitation) {
    press("native-first-run-meeting-start");
    press("native-backend-invitation");
    ASSERT_TRUE(xdotool({"type", "--delay", "1", invitation}));
    press("native-backend-pairing-request");
    ASSERT_TRUE(probed("native-backend-pairing-complete", {}, 10000).has_value())
        << "no wait for the approval:\n"
        << kw::testing::readFile(probe);
  }

  // Waits until the profile's binding is written.
  bool bound(int timeoutMs = 20000) {
    const std::filesystem::path binding = profile / "native-client" / "backend-binding.json";
    return kwtest::waitForFileChange(binding, [&] { return std::filesystem::exists(binding); }, timeoutMs);
  }

  // Quits the running program as an update would, and waits for it.
  void quit(kwtest::ProgramRun& program) {
    auto quitter = start({"--quit-for-update"});
    EXPECT_EQ(quitter->wait(20000), 0);
    EXPECT_EQ(program.wait(20000), 0);
  }

  bool probeLists(const std::string& name) { return kw::testing::readFile(probe).find('"' + name + '"') != std::string::npos; }
};

TEST_F(FirstRunEndToEnd, AFreshProfileMeetsTheCharacterAndEntersInTheLanguageChosen) {
  auto program = launch();
  ASSERT_TRUE(probed("native-first-run-meeting-start").has_value()) << kw::testing::readFile(probe);
  // The character stands under the bubble: its sprite is in the runtime
  // folder the program runs from.
  EXPECT_TRUE(probed("native-first-run-sprite", {}, 5000).has_value()) << "no sprite under the bubble";
  press("native-first-run-language-en-US");
  EXPECT_TRUE(probed("native-first-run-line", texted("Hey, I'm Brannock.")).has_value())
      << "English did not redraw the lines:\n"
      << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-first-run-meeting-start", texted("Come on in")).has_value());
  press("native-first-run-meeting-start");

  ASSERT_TRUE(probed("native-first-run-connection").has_value())
      << "the connect step did not follow:\n"
      << kw::testing::readFile(probe);
  // The program can read a former desktop profile: the step offers it.
  EXPECT_TRUE(probed("native-first-run-legacy-link", texted("I have data from 1.3.5")).has_value())
      << kw::testing::readFile(probe);
  const std::filesystem::path state = profile / "native-client" / "first-run.json";
  ASSERT_TRUE(kwtest::waitForFileChange(state, [&] { return std::filesystem::exists(state); }, 20000));
  const kw::JSONValue written = kw::parseJSON(kw::testing::readFile(state));
  EXPECT_NE(written.find("meetingSeenAt"), nullptr) << kw::writeJSON(written);
  EXPECT_EQ(written.text("languageBeforeAccount", ""), "en-US") << kw::writeJSON(written);
}

// A fresh profile pairs from the window with the invitation of the demo
// backend, which approves a request by itself two seconds after it came:
// the page waits for the approval, the binding is written, the fresh
// profile is prepared once and the onboarding page follows. Started again,
// the program connects with the binding at launch.
TEST_F(FirstRunEndToEnd, APastedInvitationPairsTheProfileWhichThenConnectsAtLaunch) {
  kw::fake::FakeBackend backend(kw::fake::FakeScenario::load(KW_DEMO_SCENARIO, "fresh"));
  const std::optional<std::string> invitation = backend.invitation();
  ASSERT_TRUE(invitation.has_value());
  {
    auto program = launch();
    requestPairing(*invitation);
    ASSERT_TRUE(bound()) << "the profile was not bound";
    ASSERT_TRUE(probed("native-onboarding", {}, 60000).has_value())
        << "the onboarding page did not follow:\n"
        << kw::testing::readFile(probe);
    backend.withControl([](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) {
      EXPECT_EQ(control.requests.size(), 1u) << "one pairing request";
      EXPECT_EQ(control.prepares, 1) << "the fresh profile is prepared once";
    });
    quit(*program);
  }

  // Started again on the bound profile, it connects at launch with the
  // saved binding: the onboarding page comes back, and no step of the
  // pairing shows on the way.
  std::filesystem::remove(probe);
  std::filesystem::remove(profile / "logs" / "debug.log");
  backend.clearRequests();
  auto program = launch();
  ASSERT_TRUE(kwtest::waitForLogEvent(profile / "logs" / "debug.log", "connection.completed", 60000).has_value())
      << "no connection at launch; the program's log:\n"
      << kw::testing::readFile(profile / "logs" / "debug.log");
  EXPECT_TRUE(probed("native-onboarding", {}, 60000).has_value()) << kw::testing::readFile(probe);
  for (const char* step : {"native-first-run-meeting-start", "native-first-run-connection", "native-backend-invitation",
                           "native-backend-pairing-complete", "native-backend-connection-page"}) {
    EXPECT_FALSE(probeLists(step)) << step << " showed after the restart:\n" << kw::testing::readFile(probe);
  }
  const std::vector<kw::fake::FakeRequest> requests = backend.requests();
  const bool session = std::any_of(requests.begin(), requests.end(), [](const kw::fake::FakeRequest& request) {
    return request.route == "v1/session" && request.status == 200;
  });
  EXPECT_TRUE(session) << "the backend saw no session";
  for (const kw::fake::FakeRequest& request : requests) {
    EXPECT_EQ(request.route.rfind("v1/pairing/", 0), std::string::npos) << "paired again: " << request.route;
  }
  backend.withControl([](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) {
    EXPECT_EQ(control.prepares, 1) << "the profile was prepared again";
  });
}

// Quit while the request waits for its approval, and start again: the page
// opens waiting, and an approval given meanwhile completes the pairing.
TEST_F(FirstRunEndToEnd, APairingAwaitingApprovalSurvivesARestart) {
  kw::fake::FakeBackend backend(kw::fake::FakeScenario::load(KW_DEMO_SCENARIO, "fresh"));
  backend.withControl(
      [](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) { control.autoApproveAfterMillis.reset(); });
  const std::optional<std::string> invitation = backend.invitation();
  ASSERT_TRUE(invitation.has_value());
  {
    auto program = launch();
    requestPairing(*invitation);
    quit(*program);
  }
  std::filesystem::remove(probe);
  auto program = launch();
  ASSERT_TRUE(probed("native-backend-pairing-complete", {}, 30000).has_value())
      << "the page did not open waiting for the approval:\n"
      << kw::testing::readFile(probe);
  backend.withControl([](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) {
    EXPECT_EQ(control.approvePending(), 1);
  });
  ASSERT_TRUE(bound()) << "the approval did not complete the pairing";
  EXPECT_TRUE(probed("native-onboarding", {}, 60000).has_value()) << kw::testing::readFile(probe);
}

// A wrong code in the invitation: the backend refuses the request and the
// form says so under itself, with nothing bound.
TEST_F(FirstRunEndToEnd, AWrongCodeIsRefusedUnderTheForm) {
  kw::fake::FakeBackend backend(kw::fake::FakeScenario::load(KW_DEMO_SCENARIO, "fresh"));
  const std::optional<std::string> invitation = backend.invitation();
  ASSERT_TRUE(invitation.has_value());
  const kw::JSONValue given = kw::parseJSON(*invitation);
  const std::string code = given.text("code", "");
  kw::JSONValue::Object wrong = given.dictionary();
  wrong.insert_or_assign("code", code == "11111111" ? "22222222" : "11111111");
  auto program = launch();
  press("native-first-run-language-en-US");
  press("native-first-run-meeting-start");
  press("native-backend-invitation");
  ASSERT_TRUE(xdotool({"type", "--delay", "1", kw::writeJSON(kw::JSONValue(std::move(wrong)))}));
  press("native-backend-pairing-request");

  EXPECT_TRUE(probed("native-backend-pairing-rejection",
                     texted("The pairing code is incorrect. Check the eight digits in the invitation."), 20000)
                  .has_value())
      << kw::testing::readFile(probe);
  EXPECT_FALSE(std::filesystem::exists(profile / "native-client" / "backend-binding.json"));
}

// The saved binding is being restored while the backend holds the session
// handshake: the window, opened by a second launch, says so; then the
// backend goes away and the page offers the self-hosted pairing instead of
// the workbench's content.
TEST_F(FirstRunEndToEnd, ABoundProfileWithoutItsBackendShowsTheConnectionPage) {
  kwtest::BoundProfile bound{profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "onboarding", "tok_demo_7c4e19"};
  kw::fake::FakeAnswer held;
  held.held = true;
  bound.backend().script("v1/session", held);
  bound.backend().clearRequests();
  // The desktop asks for reduced motion: the banner's turning arc would
  // otherwise redraw the window without a pause while the restore runs,
  // and the probe writes only after one.
  const std::filesystem::path keyfile = folder.path() / "home" / ".config" / "glib-2.0" / "settings" / "keyfile";
  std::filesystem::create_directories(keyfile.parent_path());
  kw::testing::writeFile(keyfile, "[org/gnome/desktop/interface]\nenable-animations=false\n");
  auto program = start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string(), "GSETTINGS_BACKEND=keyfile"});
  ASSERT_TRUE(bound.backend().waitForRequests(1, std::chrono::seconds(60))) << "the program did not connect";
  ASSERT_EQ(bound.backend().requests().front().route, "v1/session");
  // A bound profile starts with the character alone; a second launch
  // opens the window.
  auto second = start({});
  ASSERT_EQ(second->wait(20000), 0);
  const auto restoring = probed("native-backend-restoring", {}, 30000);
  ASSERT_TRUE(restoring.has_value()) << "no restoring line:\n" << kw::testing::readFile(probe);
  const std::string line = restoring->text("text", "");
  EXPECT_TRUE(line == "正在恢复保存的后端连接…" || line == "Restoring the saved service connection…" ||
              line == "保存したサービス接続を復元しています…")
      << line;

  bound.backend().stop();
  EXPECT_TRUE(probed("native-backend-self-hosted", {}, 60000).has_value())
      << "no self-hosted section after the backend went away:\n"
      << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-backend-pairing-request").has_value()) << kw::testing::readFile(probe);
  EXPECT_FALSE(probeLists("native-workbench-tabs")) << "the shell showed without a backend";
}

class OnboardingEndToEnd : public FirstRunEndToEnd {
 protected:
  // The demo's profile in the middle of its onboarding: both questions
  // unanswered, consent off.
  kwtest::BoundProfile bound{profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "onboarding", "tok_demo_7c4e19"};

  // The bodies of the POSTs to `route`, in order.
  std::vector<kw::JSONValue> posted(const std::string& route) {
    std::vector<kw::JSONValue> bodies;
    for (const auto& request : bound.backend().requests()) {
      if (request.method != "POST" || request.route != route) continue;
      try {
        bodies.push_back(kw::parseJSON(request.body));
      } catch (...) {
        bodies.emplace_back();
      }
    }
    return bodies;
  }
  // The onboarding commands sent, as "action" or "action value".
  std::vector<std::string> commands() {
    std::vector<std::string> list;
    for (const kw::JSONValue& body : posted("v1/onboarding")) {
      const std::string action = body.text("action", "");
      std::string value = body.text("chapter", body.text("recordingChoice", body.text("welcomeId", "")));
      list.push_back(value.empty() ? action : action + " " + value);
    }
    return list;
  }

  std::string requestList() {
    std::string list;
    for (const auto& request : bound.backend().requests()) {
      list += request.method + " " + request.route + " " + std::to_string(request.status) + " " +
              request.body.substr(0, 300) + "\n";
    }
    return list;
  }

  // Answers both questions: an address, and the "coding" chip.
  void answerAbout() {
    ASSERT_TRUE(probed("native-onboarding").has_value()) << kw::testing::readFile(probe);
    press("native-address-text");
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "Ada"}));
    ASSERT_TRUE(probed("native-address-text", texted("Ada")).has_value()) << kw::testing::readFile(probe);
    press("native-occupation-coding");
    press("native-onboarding-about-continue");
    // The recording step follows once both answers are in.
    ASSERT_TRUE(probed("native-onboarding-without-recording", enabled(), 60000).has_value())
        << kw::testing::readFile(probe);
    const std::vector<kw::JSONValue> occupation = posted("v1/onboarding/occupation");
    ASSERT_EQ(occupation.size(), 1u);
    const kw::JSONValue* answer = occupation[0].find("answer");
    ASSERT_NE(answer, nullptr) << kw::writeJSON(occupation[0]);
    EXPECT_EQ(kw::writeJSON(kw::JSONValue(answer->list("categories"))), R"(["coding"])");
    EXPECT_EQ(occupation[0].text("source", ""), "onboarding");
    const std::vector<kw::JSONValue> address = posted("v1/onboarding/address");
    ASSERT_EQ(address.size(), 1u);
    EXPECT_EQ(address[0].text("value", ""), "Ada");
  }

  // The welcome line shows; its button completes under its id and the
  // home tab follows.
  void finish() {
    const auto line = probed(
        "native-first-run-line",
        [](const kw::JSONValue& item) {
          const std::string text = item.text("text", "");
          return text == "我搬进来啦。以后我就在这儿陪着你。" || text == "I've moved in. I'll be right here with you from now on." ||
                 text == "引っ越してきたよ。これからはここでそばにいるね。";
        },
        60000);
    ASSERT_TRUE(line.has_value()) << "no welcome line; the requests:\n" << requestList() << kw::testing::readFile(probe) << "the program's log:\n"
                                  << kw::testing::readFile(profile / "logs" / "debug.log");
    press("native-onboarding-done-start");
    ASSERT_TRUE(probed("native-workbench-tabs", {}, 60000).has_value())
        << "the shell did not follow:\n"
        << kw::testing::readFile(probe);
    EXPECT_TRUE(probed("native-tab-todo", [](const kw::JSONValue& item) { return item.flag("selected", true); })
                    .has_value());
    const std::vector<std::string> sent = commands();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "complete welcome-1"), sent.end()) << testing::PrintToString(sent);
  }
};

TEST_F(OnboardingEndToEnd, ChattingOnlyAnswersTheQuestionsMovesInPausedAndGoesHome) {
  auto program = launch();
  answerAbout();
  press("native-onboarding-without-recording");
  finish();

  const std::vector<kw::JSONValue> consent = posted("v1/privacy/model-sharing");
  EXPECT_FALSE(consent.empty()) << "no consent was sent";
  // The move-in, in order: the chapters from the profile's own up to the
  // move-in, each once, then the health check, then the preparation
  // without recording.
  const std::vector<std::string> sent = commands();
  auto at = [&](const std::string& command) { return std::find(sent.begin(), sent.end(), command) - sent.begin(); };
  std::vector<std::string> chapters;
  for (const std::string& command : sent) {
    if (command.rfind("chapter ", 0) == 0) chapters.push_back(command.substr(8));
  }
  EXPECT_EQ(chapters, (std::vector<std::string>{"connect", "movein"})) << testing::PrintToString(sent);
  const auto movein = at("chapter movein"), check = at("backend-check"), prepare = at("prepare paused");
  EXPECT_LT(movein, check) << testing::PrintToString(sent);
  EXPECT_LT(check, prepare) << testing::PrintToString(sent);
  EXPECT_LT(prepare, static_cast<std::ptrdiff_t>(sent.size())) << testing::PrintToString(sent);
}

// Starting recording: the move-in takes the device's own probe of the
// screen (the X server's pixels read by the OCR helper), reports the device
// check it passed, prepares with recording and goes home.
TEST_F(OnboardingEndToEnd, StartingRecordingProbesTheScreenMovesInRecordingAndGoesHome) {
  auto program = launch();
  answerAbout();
  // The desktop gates no capture: the move-in starts at once.
  press("native-onboarding-primary");
  finish();

  const std::vector<kw::JSONValue> checks = [&] {
    std::vector<kw::JSONValue> found;
    for (const kw::JSONValue& body : posted("v1/onboarding")) {
      if (body.text("action", "") == "device-check") found.push_back(body);
    }
    return found;
  }();
  ASSERT_EQ(checks.size(), 1u) << requestList();
  for (const char* stage : {"capture", "ocr", "redaction", "samplerScheduled"}) {
    EXPECT_TRUE(checks[0].flag(stage, false)) << stage << ": " << kw::writeJSON(checks[0]);
  }
  const std::vector<std::string> sent = commands();
  auto at = [&](const std::string& command) { return std::find(sent.begin(), sent.end(), command) - sent.begin(); };
  const auto movein = at("chapter movein"), check = at("backend-check"), device = at("device-check"),
             prepare = at("prepare recording");
  EXPECT_LT(movein, check) << testing::PrintToString(sent);
  EXPECT_LT(check, device) << testing::PrintToString(sent);
  EXPECT_LT(device, prepare) << testing::PrintToString(sent);
  EXPECT_LT(prepare, static_cast<std::ptrdiff_t>(sent.size())) << testing::PrintToString(sent);
}

}  // namespace
