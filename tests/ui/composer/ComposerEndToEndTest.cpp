// The chat composer in the kelwick program itself: consent, sending,
// failure lines, stop and quoting, end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/ui/composer/ComposerEndToEnd.h"

namespace {

using kwtest::composer::ComposerEndToEnd;
using kwtest::composer::Rect;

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

  // The settings window opens on the account pane with the service
  // address asked for and brought into the form's view.
  const auto settings = probed("native-chat-send-error-settings");
  ASSERT_TRUE(settings.has_value()) << "no settings button on the failure line:\n" << dump();
  ASSERT_TRUE(click(*settings));
  EXPECT_TRUE(
      server.x().waitOnDesktop([&] { return windowTitled(std::string("^") + language->settingsTitle + "$"); }, 20000))
      << "no settings window";
  const auto atRow = probeShows([](const auto& items) {
    const kw::JSONValue* focus = named(items, "native-settings-focus-row");
    const kw::JSONValue* form = named(items, "native-settings-form");
    const kw::JSONValue* row = named(items, "native-settings-row-serviceAddress");
    if (!named(items, "native-settings-aiAccount") || !focus || focus->text("text", "") != "serviceAddress" || !form ||
        !row) {
      return false;
    }
    const Rect view = Rect::of(*form), place = Rect::of(*row);
    return place.centreY() > view.y && place.centreY() < view.y + view.height;
  });
  EXPECT_TRUE(atRow.has_value()) << "the settings did not show the service address:\n" << dump();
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
  // "引用" in the bubble's menu, clicked as a user would. A press lost on a
  // loaded machine is made again.
  bool quotedIt = false;
  for (int press = 0; press < 3 && !quotedIt; ++press) {
    ASSERT_TRUE(click(*bubble, "3"));
    const auto quote =
        probed("native-chat-quote", [](const auto& item) { return item.flag("enabled", false); }, 10000);
    if (!quote) continue;
    ASSERT_TRUE(click(*quote));
    quotedIt = probed("native-chat-reference", {}, 10000).has_value();
  }
  ASSERT_TRUE(quotedIt) << "no reference card:\n" << dump();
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
