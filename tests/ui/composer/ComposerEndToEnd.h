#pragma once

// The chat composer's end-to-end fixture: the kelwick program itself on a
// display of the test's own inside a private D-Bus session, over the demo
// backend. What the window shows is read from the program's UI probe file,
// the pointer and the keys come from xdotool, what reached the backend from
// the fake backend's log, and its faults are scripted through its control
// routes as a test script would script them. The including target defines
// KW_KELWICK_PATH, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO and
// KW_RUNTIME_DIR.
#include <gtest/gtest.h>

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

namespace kwtest::composer {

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
inline const Language kLanguages[] = {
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

using Rect = kwtest::ProbeRect;

class ComposerEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  void SetUp() override {
    bound =
        std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
    bound->withoutDeliveries();
  }

  // Starts the program and opens its chat tab; `agreed` gives the demo
  // account the model-sharing consent first, for tests about what follows
  // it; `variables` ("NAME=value") join the program's environment.
  void openChat(bool agreed, const std::vector<std::string>& variables = {}) {
    if (agreed) {
      bound->backend().withSessionRoutes([](kw::fake::FakeSessionRoutes& routes) {
        routes.consentEnabled = true;
        ++routes.consentRevision;
      });
    }
    ASSERT_NO_FATAL_FAILURE(startWorkbench(program, variables));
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

}  // namespace kwtest::composer
