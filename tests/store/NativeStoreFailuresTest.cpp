#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using StoreFailures = StoreTest;

TEST_F(StoreFailures, AnErrorSetWithoutContextIsRecordedByWhatItsTextAllows) {
  struct Case {
    std::string text;
    std::string recorded;
  } cases[] = {
      {"backend_not_connected", "backend_not_connected/unattributed"},
      {"Connection lost.", "unknown:text/unattributed"},
      {std::string(120, 'a'), std::string(120, 'a') + "/unattributed"},
      {std::string(121, 'a'), "unknown:text/unattributed"},
      {"连接失败", "unknown:text/unattributed"},
  };
  auto store = makeStore();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    store->setError(c.text);
    expected.push_back(c.recorded);
  }
  EXPECT_EQ(failures(), expected);
  EXPECT_EQ(reporter->sent.size(), std::size(cases));
}

TEST_F(StoreFailures, ShowErrorRecordsItsCodeAndStageOnceAndShowsTheText) {
  auto store = makeStore();
  store->showError(BackendFailure("backend_unreachable"), "perform.chat.recent");
  store->showError(NativeError("invalid_workspace"), "stage with blank");
  store->showError(NativeError("请重新选择。", "local_capture_unavailable"), "sample");
  EXPECT_EQ(*store->error(), "请重新选择。");
  EXPECT_EQ(failures(), (std::vector<std::string>{"backend_unreachable/perform.chat.recent",
                                                  "invalid_workspace/unknown", "local_capture_unavailable/sample"}));
  EXPECT_EQ(reporter->sent.size(), 3u);
  for (const JSONValue& record : records("client.ui.failed")) {
    EXPECT_EQ(record.text("levelLabel", ""), "error");
    // The text the user saw never reaches the log.
    EXPECT_EQ(writeJSON(record).find("请重新选择"), std::string::npos);
  }
}

TEST_F(StoreFailures, TheContextBelongsToTheVeryNextAssignment) {
  auto store = makeStore();
  store->pendingErrorContext = std::make_pair("backend_unreachable", "refresh.settings");
  store->setError(std::nullopt);  // drops the context, records nothing
  store->setError("backend_unreachable");
  EXPECT_EQ(failures(), (std::vector<std::string>{"backend_unreachable/unattributed"}));

  store->restoringError = true;
  store->pendingErrorContext = std::make_pair("backend_unreachable", "refresh.settings");
  store->setError("backend_unreachable");
  store->restoringError = false;
  EXPECT_EQ(*store->error(), "backend_unreachable");
  EXPECT_FALSE(store->pendingErrorContext);
  EXPECT_EQ(failures().size(), 1u);  // nothing while restoring
}

TEST_F(StoreFailures, RecordFailureChecksCodeAndStageAndKeepsEventAndLevel) {
  auto store = makeStore();
  store->recordFailure("client.profile_import.confirmation_pending", "a/b", "confirm_profile_import", "warn");
  const auto written = records("client.profile_import.confirmation_pending");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].text("levelLabel", ""), "warn");
  EXPECT_EQ(failures("client.profile_import.confirmation_pending"),
            (std::vector<std::string>{"unknown:text/confirm_profile_import"}));
  EXPECT_EQ(*store->error(), std::nullopt);
}

TEST_F(StoreFailures, AVoiceFailureIsShownAndToldToTheStageUnlessItWasCancelled) {
  auto store = makeStore();
  std::vector<JSONValue> events;
  store->onChatEvent = [&](const JSONValue& event) { events.push_back(event); };

  store->reportVoiceFailure(std::make_exception_ptr(CancellationError()));
  EXPECT_EQ(*store->error(), std::nullopt);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(failures().empty());

  store->reportVoiceFailure(std::make_exception_ptr(NativeError("voice_playback_rejected")));
  EXPECT_EQ(*store->error(), "voice_playback_rejected");
  EXPECT_EQ(events, (std::vector<JSONValue>{JSONValue::object({{"type", "voice-error"}})}));
  EXPECT_EQ(failures(), (std::vector<std::string>{"voice_playback_rejected/voice"}));
}

}  // namespace
}  // namespace kw::testing
