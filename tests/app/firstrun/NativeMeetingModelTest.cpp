#include "app/firstrun/NativeMeetingModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/localization/Localization.h"
#include "tests/store/testing/FakeFirstRunStore.h"

namespace kw {
namespace {

using testing::FakeFirstRunStore;

TEST(NativeMeetingModelTest, LeavingStopsAPreviewOnlyWhenThePageWasShownAndOneIsInstalled) {
  struct Case {
    const char* name;
    bool appeared;
    bool installed;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"shown, preview installed", true, true, {"meeting visible", "meeting hidden", "stop preview"}},
      {"shown, no preview callback", true, false, {"meeting visible", "meeting hidden"}},
      {"never shown", false, true, {"meeting hidden"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualExecutor executor;
    FakeFirstRunStore store;
    store.previewInstalled = c.installed;
    NativeMeetingModel meeting(store, executor);
    if (c.appeared) meeting.appear();
    meeting.disappear();
    EXPECT_EQ(store.log, c.log);
    EXPECT_FALSE(store.state.firstRunMeetingVisible);
  }
}

TEST(NativeMeetingModelTest, ErrorLineRetryAndEnter) {
  NativeLocalization::setLanguage("en-US");
  ManualExecutor executor;
  FakeFirstRunStore store;
  store.state.showsFirstRunMeeting = true;
  store.state.error = "voice_preview_failed";
  NativeMeetingModel meeting(store, executor);
  EXPECT_EQ(meeting.errorLine(), "My voice didn't come through… Could you try again?");
  EXPECT_EQ(NativeMeetingModel::lines().front(), "Hey, I'm Brannock.");
  EXPECT_EQ(NativeMeetingModel::enterTitle(), "Come on in");
  // Retry asks for the preview again, whatever the failure.
  meeting.retry();
  executor.advance(std::chrono::seconds(1));
  EXPECT_EQ(store.log, (std::vector<std::string>{"voice.preview.status {}", "voice.preview {}"}));
  meeting.enter();
  EXPECT_EQ(meeting.errorLine(), std::nullopt);
  EXPECT_FALSE(store.state.showsFirstRunMeeting);
  NativeLocalization::setLanguage("zh-CN");
}

}  // namespace
}  // namespace kw
