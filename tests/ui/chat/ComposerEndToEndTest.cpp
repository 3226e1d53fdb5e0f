// The chat composer in the kelwick program itself, on a display of the
// test's own inside a private D-Bus session, over the demo backend: what
// the window shows is read from the program's UI probe file, the pointer
// and the keys come from xdotool, what reached the backend from the fake
// backend's log, and its faults are scripted through its control routes as
// a test script would script them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

// The interface's language, as the program chose it; texts are compared in
// it, since the profile's language follows the machine's.
struct Language {
  const char* chatTab;
  const char* allowSharing;
  const char* unconfirmed;
  const char* signIn;
  const char* referencePrefix;
  const char* settingsTitle;
};
const Language kLanguages[] = {
    {"对话", "同意向所选 AI 服务分享", "还没确认这条消息的结果，恢复连接后会继续查询，请勿重复发送。",
     "登录已失效，请重新登录。", "引用：", "设置"},
    {"Chat", "Allow AI sharing",
     "Still waiting to confirm the result. The check will continue when you're back online. Don't resend this "
     "message.",
     "Your session has expired. Please sign in again.", "Reference: ", "Settings"},
    {"会話", "AI との共有を許可",
     "このメッセージの結果をまだ確認できていません。接続が戻ったら確認を続けます。もう一度送信しないでください。",
     "ログインの有効期限が切れました。もう一度ログインしてください。", "引用：", "設定"},
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  static Rect of(const kw::JSONValue& item) {
    return {static_cast<int>(item.number("x", 0)), static_cast<int>(item.number("y", 0)),
            static_cast<int>(item.number("width", 0)), static_cast<int>(item.number("height", 0))};
  }
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

class ComposerEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  void SetUp() override {
    bound =
        std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
    bound->withoutDeliveries();
  }

  // Starts the program and opens its chat tab; `agreed` gives the demo
  // account the model-sharing consent first, for tests about what follows
  // it.
  void openChat(bool agreed) {
    if (agreed) {
      bound->backend().withSessionRoutes([](kw::fake::FakeSessionRoutes& routes) {
        routes.consentEnabled = true;
        ++routes.consentRevision;
      });
    }
    program = start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string()});
    ASSERT_TRUE(kwtest::waitForLogEvent(profile / "logs" / "debug.log", "startup.first_frame", 60000).has_value())
        << kw::testing::readFile(profile / "logs" / "debug.log");
    // A bound profile starts with the character alone; a second launch
    // opens the workbench.
    auto second = start({});
    ASSERT_EQ(second->wait(20000), 0);
    const auto tab = probed("native-tab-brannock");
    ASSERT_TRUE(tab.has_value()) << "the shell did not show: " << kw::testing::readFile(probe);
    ASSERT_TRUE(click(*tab));
    const auto input = probed("native-chat-input");
    ASSERT_TRUE(input.has_value()) << "the chat page did not show:\n" << kw::testing::readFile(probe);
    language = languageShown();
    ASSERT_NE(language, nullptr) << "no known text of the interface's language:\n" << kw::testing::readFile(probe);
  }

  // The language of the interface: the one the chat tab's caption is in.
  const Language* languageShown() {
    const auto tab = probed("native-tab-brannock");
    if (!tab) return nullptr;
    for (const Language& candidate : kLanguages) {
      if (tab->text("text", "") == candidate.chatTab) return &candidate;
    }
    return nullptr;
  }

  // Whether the probe no longer lists `name`.
  bool gone(const std::string& name, int timeoutMs = 30000) {
    return probeShows([&](const auto& items) { return named(items, name) == nullptr; }, timeoutMs).has_value();
  }
  std::string dump() { return kw::testing::readFile(probe); }

  bool click(const kw::JSONValue& item, const std::string& button = "1") {
    const Rect rect = Rect::of(item);
    return xdotool({"mousemove", std::to_string(rect.centreX()), std::to_string(rect.centreY()), "click", button});
  }
  // Types `text` into the composer's field and sends it with Return.
  void typeAndSend(const std::string& text) {
    const auto input = probed("native-chat-input");
    ASSERT_TRUE(input.has_value());
    ASSERT_TRUE(click(*input));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", text}));
    ASSERT_TRUE(probed("native-chat-input", [&](const auto& item) { return item.text("text", "") == text; }))
        << "the field did not take the text:\n"
        << dump();
    ASSERT_TRUE(xdotool({"key", "Return"}));
  }

  // A POST to a control route of the fake backend, as a script would send
  // it; the answer's body.
  std::optional<kw::JSONValue> control(const std::string& route, const std::string& body) {
    auto curl = run({"curl", "-sS", "--fail-with-body", "-w", "\\n", "-X", "POST", "-H",
                     "Content-Type: application/json", "--data", body, bound->backend().origin() + route});
    std::string answer;
    while (auto line = curl->line(10000)) answer += *line;
    if (curl->wait(10000) != 0) {
      ADD_FAILURE() << route << " refused " << body << ": " << answer;
      return std::nullopt;
    }
    return kw::tryParseJSON(answer);
  }
  // The chat jobs as the fake lists them to a script.
  std::vector<kw::JSONValue> listedJobs() {
    auto curl = run({"curl", "-sS", "--fail-with-body", "-w", "\\n", bound->backend().origin() + "/_fake/chat/jobs"});
    std::string answer;
    while (auto line = curl->line(10000)) answer += *line;
    if (curl->wait(10000) != 0) return {};
    const std::optional<kw::JSONValue> list = kw::tryParseJSON(answer);
    const kw::JSONValue* jobs = list ? list->find("jobs") : nullptr;
    return jobs && jobs->isArray() ? *jobs->array() : std::vector<kw::JSONValue>{};
  }

  // The first request the program sent that `match` accepts, waiting for
  // new requests as they arrive; none when `timeoutMs` passes first.
  std::optional<kw::fake::FakeRequest> request(const std::function<bool(const kw::fake::FakeRequest&)>& match,
                                               int timeoutMs = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const std::vector<kw::fake::FakeRequest> requests = bound->backend().requests();
      for (const kw::fake::FakeRequest& request : requests) {
        if (match(request)) return request;
      }
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::milliseconds(0)) return std::nullopt;
      bound->backend().waitForRequests(requests.size() + 1,
                                       std::chrono::duration_cast<std::chrono::milliseconds>(left));
    }
  }
  static bool isJobPost(const kw::fake::FakeRequest& request) {
    return request.method == "POST" && request.route == "v1/chat/jobs";
  }
  std::string requestList() {
    std::string list;
    for (const auto& request : bound->backend().requests()) {
      list += request.method + " " + request.route + " " + std::to_string(request.status) + "\n";
    }
    return list;
  }

  // Appends a message through the fake's timeline control route; its row's
  // timeline id.
  std::string appendMessage(const std::string& role, const std::string& content) {
    const auto state = control(
        "/_fake/chat/timeline",
        kw::writeJSON(kw::JSONValue::object(
            {{"item",
              kw::JSONValue::object({{"kind", "message"},
                                     {"message", kw::JSONValue::object({{"role", role}, {"content", content}})}})}})));
    if (!state) return {};
    const kw::JSONValue* item = state->find("item");
    const kw::JSONValue* message = item ? item->find("message") : nullptr;
    return message ? "message:" + message->text("id", "") : std::string();
  }
  // The job the fake made of the message `text`.
  std::optional<kw::fake::FakeChatJobs::Job> jobOf(const std::string& text) {
    for (const auto& job : bound->backend().chatJobs().jobs()) {
      if (job.text == text) return job;
    }
    return std::nullopt;
  }
  // Whether a window of that title is on the display.
  bool windowTitled(const std::string& pattern) {
    auto search = run({"xdotool", "search", "--onlyvisible", "--name", pattern});
    bool any = false;
    while (search->line(5000)) any = true;
    search->wait(5000);
    return any;
  }
  // The composer's failure line once it shows; none when it does not.
  std::optional<std::string> failureLine() {
    const auto line = probed("native-chat-send-error-message");
    if (!line) return std::nullopt;
    return line->text("text", "");
  }
  bool draftIs(const std::string& text) {
    return probed("native-chat-input", [&](const auto& item) { return item.text("text", "") == text; }).has_value();
  }

  std::unique_ptr<kwtest::BoundProfile> bound;
  std::unique_ptr<kwtest::ProgramRun> program;
  const Language* language = nullptr;
};

// The demo account has not agreed to share text with the model: the prompt
// shows above the field; agreeing writes the consent under the revision the
// program read, and the prompt goes.
TEST_F(ComposerEndToEnd, AgreeingToSharingWritesTheConsentUnderItsRevisionAndThePromptGoes) {
  std::int64_t revision = -1;
  bound->backend().withSessionRoutes([&](kw::fake::FakeSessionRoutes& routes) { revision = routes.consentRevision; });
  ASSERT_NO_FATAL_FAILURE(openChat(false));
  ASSERT_TRUE(probed("native-chat-sharing-consent").has_value()) << "no consent prompt:\n" << dump();
  const auto agree = probed("native-chat-allow-sharing", [](const auto& item) { return item.flag("enabled", false); });
  ASSERT_TRUE(agree.has_value()) << dump();
  EXPECT_EQ(agree->text("text", ""), language->allowSharing);
  ASSERT_TRUE(click(*agree));

  const auto write = request([](const auto& r) { return r.method == "POST" && r.route == "v1/privacy/model-sharing"; });
  ASSERT_TRUE(write.has_value()) << "the agreement did not reach the backend:\n" << requestList();
  const kw::JSONValue body = kw::tryParseJSON(write->body).value_or(kw::JSONValue());
  EXPECT_EQ(body.number("expectedRevision", -1), static_cast<double>(revision)) << write->body;
  EXPECT_TRUE(body.flag("enabled", false)) << write->body;
  EXPECT_EQ(write->status, 200) << write->body;
  bool enabled = false;
  bound->backend().withSessionRoutes([&](kw::fake::FakeSessionRoutes& routes) { enabled = routes.consentEnabled; });
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(gone("native-chat-sharing-consent")) << "the prompt stayed:\n" << dump();
}

// Return sends the typed message: the field empties, the message shows as
// pending and the character's typing bubble runs while its reply is under
// way; the finished job brings the reply's row and both go.
TEST_F(ComposerEndToEnd, ReturnSendsTheDraftAndThePendingAndTypingBubblesGiveWayToTheReply) {
  ASSERT_NO_FATAL_FAILURE(openChat(true));
  ASSERT_TRUE(control("/_fake/chat/jobs", R"({"holdRunning":true})").has_value());
  const std::string message = "Good morning, how are the boxes?";
  ASSERT_NO_FATAL_FAILURE(typeAndSend(message));
  const auto underWay = probeShows([&](const auto& items) {
    const kw::JSONValue* input = named(items, "native-chat-input");
    return input != nullptr && input->text("text", "x").empty() && named(items, "native-chat-pending") != nullptr &&
           named(items, "native-chat-typing") != nullptr;
  });
  EXPECT_TRUE(underWay.has_value()) << "no pending and typing bubbles under an empty field:\n" << dump();
  ASSERT_TRUE(request(isJobPost).has_value()) << requestList();

  ASSERT_TRUE(control("/_fake/chat/jobs", R"({"holdRunning":false})").has_value());
  std::optional<kw::fake::FakeChatJobs::Job> job;
  ASSERT_TRUE(request([&](const auto&) { return (job = jobOf(message)) && job->told; }).has_value())
      << "the job did not complete:\n"
      << requestList();
  // The reply is the newest message the backend holds.
  const std::vector<kw::JSONValue> timeline = bound->backend().chatTimeline().items();
  ASSERT_FALSE(timeline.empty());
  const kw::JSONValue* newest = timeline.back().find("message");
  ASSERT_NE(newest, nullptr);
  const std::string replyRow = "native-chat-row:message:" + newest->text("id", "");
  const auto replied = probeShows([&](const auto& items) {
    return named(items, replyRow) != nullptr && named(items, "native-chat-pending") == nullptr &&
           named(items, "native-chat-typing") == nullptr;
  });
  EXPECT_TRUE(replied.has_value()) << "the reply \"" << job->reply << "\" did not replace the bubbles:\n" << dump();
  EXPECT_TRUE(draftIs(""));
}

// A send to a backend that has gone away since the program connected may
// or may not have reached it: the failure line says the result is not yet
// confirmed, in the interface's language, and the message is followed up
// rather than given back to the field, where a second Return would send it
// twice. The line's settings button opens the settings window.
TEST_F(ComposerEndToEnd, ASendToAStoppedBackendShowsTheUnconfirmedLineAndOpensSettings) {
  ASSERT_NO_FATAL_FAILURE(openChat(true));
  bound->backend().stop();
  ASSERT_NO_FATAL_FAILURE(typeAndSend("Are you still there?"));
  EXPECT_EQ(failureLine(), language->unconfirmed) << dump();
  EXPECT_TRUE(draftIs("")) << "the message came back to the field:\n" << dump();

  const auto settings = probed("native-chat-send-error-settings");
  ASSERT_TRUE(settings.has_value()) << "no settings button on the failure line:\n" << dump();
  ASSERT_TRUE(click(*settings));
  EXPECT_TRUE(
      server.x().waitOnDesktop([&] { return windowTitled(std::string("^") + language->settingsTitle + "$"); }, 20000))
      << "no settings window";
}

// A job that fails as "desktop_replaced" leaves the sign-in line with its
// settings button.
TEST_F(ComposerEndToEnd, AJobFailedAsReplacedShowsTheSignInLine) {
  ASSERT_NO_FATAL_FAILURE(openChat(true));
  ASSERT_TRUE(control("/_fake/routes", R"({"route":"v1/chat/jobs","jobFailure":{"code":"desktop_replaced"}})"));
  ASSERT_NO_FATAL_FAILURE(typeAndSend("Hello?"));
  EXPECT_EQ(failureLine(), language->signIn) << dump();
  EXPECT_TRUE(probed("native-chat-send-error-settings").has_value()) << dump();
}

// The trailing button stops a reply under way: the stop reaches the job's
// cancel route at the backend.
TEST_F(ComposerEndToEnd, StopDuringAReplyReachesTheBackendsCancelRoute) {
  ASSERT_NO_FATAL_FAILURE(openChat(true));
  ASSERT_TRUE(control("/_fake/chat/jobs", R"({"holdRunning":true})").has_value());
  const std::string message = "Tell me a very long story.";
  ASSERT_NO_FATAL_FAILURE(typeAndSend(message));
  ASSERT_TRUE(probed("native-chat-typing").has_value()) << "the reply did not start:\n" << dump();
  const auto stop = probed("native-chat-trailing-button", [](const auto& item) { return item.flag("enabled", false); });
  ASSERT_TRUE(stop.has_value()) << dump();
  ASSERT_TRUE(click(*stop));

  const auto cancel = request([](const auto& r) {
    return r.method == "POST" && r.route.starts_with("v1/chat/jobs/") && r.route.ends_with("/cancel");
  });
  ASSERT_TRUE(cancel.has_value()) << "no cancel reached the backend:\n" << requestList();
  const auto job = jobOf(message);
  ASSERT_TRUE(job.has_value());
  EXPECT_NE(cancel->route.find(job->operationId), std::string::npos) << cancel->route;
  const std::vector<kw::JSONValue> jobs = listedJobs();
  const auto listed = std::find_if(jobs.begin(), jobs.end(), [&](const kw::JSONValue& entry) {
    return entry.text("operationId", "") == job->operationId;
  });
  ASSERT_NE(listed, jobs.end());
  EXPECT_EQ(listed->number("cancels", 0), 1);
}

// "Quote" in a message's menu attaches it to the composer as a reference
// card; the message sent with it begins with the reference line in the
// interface's language, then the quoted text, then what was typed.
TEST_F(ComposerEndToEnd, AQuotedMessageShowsItsCardAndLeadsTheSentText) {
  ASSERT_NO_FATAL_FAILURE(openChat(true));
  // Short enough to be its own title.
  const std::string quoted = "Kettles sing in B flat.";
  const std::string id = appendMessage("assistant", quoted);
  ASSERT_FALSE(id.empty());
  const std::string rowName = "native-chat-row:" + id;
  // The log follows new rows while it is at its end.
  const auto shown = probeShows([&](const auto& items) { return named(items, rowName) != nullptr; }, 13000);
  ASSERT_TRUE(shown.has_value()) << "the appended row did not show:\n" << dump();
  std::optional<kw::JSONValue> bubble;
  for (auto it = shown->begin(); it != shown->end() && !bubble; ++it) {
    if (it->text("objectName", "") != rowName) continue;
    for (auto inner = it + 1; inner != shown->end(); ++inner) {
      if (inner->text("objectName", "") == "native-chat-bubble") {
        bubble = *inner;
        break;
      }
    }
  }
  ASSERT_TRUE(bubble.has_value());
  // The menu is a popup, which the probe does not list: "复制", "朗读" for
  // the character's messages, then "引用".
  ASSERT_TRUE(click(*bubble, "3"));
  ASSERT_TRUE(xdotool({"key", "--delay", "100", "Down", "Down", "Down", "Return"}));
  ASSERT_TRUE(probed("native-chat-reference").has_value()) << "no reference card:\n" << dump();
  EXPECT_TRUE(probed("native-chat-reference-summary", [&](const auto& item) {
    return item.text("text", "") == quoted;
  })) << dump();

  const std::string typed = "Which key is that?";
  ASSERT_NO_FATAL_FAILURE(typeAndSend(typed));
  const auto post = request(isJobPost);
  ASSERT_TRUE(post.has_value()) << requestList();
  const std::string text = kw::tryParseJSON(post->body).value_or(kw::JSONValue()).text("text", "");
  EXPECT_TRUE(text.starts_with(language->referencePrefix + quoted + "\n" + quoted + "\n")) << post->body;
  EXPECT_TRUE(text.ends_with("\n\n" + typed)) << text;
  EXPECT_TRUE(gone("native-chat-reference")) << "the card stayed after the send:\n" << dump();
}

}  // namespace
