#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "backend/clientrules/ClientRules.h"
#include "backend/failure/BackendFailure.h"
#include "character/behaviour/PetBodyExpression.h"
#include "character/render/RigResources.h"
#include "platform/ItemStore.h"
#include "services/NativeSingleInstance.h"
#include "services/PosixError.h"
#include "store/NativeStoreSeams.h"
#include "support/analytics/NativeProductAnalytics.h"
#include "support/async/CancellationError.h"
#include "support/base/LocalFileError.h"
#include "support/base/NativeError.h"
#include "support/documents/ClientDataError.h"
#include "support/documents/DistributionRegistry.h"
#include "support/files/AtomicWrite.h"
#include "support/http/HttpError.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "support/text/Regex.h"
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

// Every kind of error the program throws, in whatever layer, is recorded by
// the code it carries, or else by the word written down for its type; none
// falls through to a code that says nothing ("unknown:exception").
TEST_F(StoreFailures, EveryErrorTypeIsRecordedByItsOwnCode) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string code;
  };
  const auto error = [](auto thrown) { return std::make_exception_ptr(std::move(thrown)); };
  const Case cases[] = {
      {"cancellation", error(CancellationError()), "cancelled"},
      {"native error, message only", error(NativeError("backend_not_connected")), "backend_not_connected"},
      {"native error with a code", error(NativeError("请重新选择。", "local_capture_unavailable")),
       "local_capture_unavailable"},
      {"native error, a sentence", error(NativeError("Not connected.")), "unknown:nativeerror"},
      {"damaged local file",
       error(LocalFileError::damaged("invalid_local_preferences", "native-client/preferences.json", "empty")),
       "invalid_local_preferences"},
      {"backend failure", error(BackendFailure("not_served", 404)), "not_served"},
      {"backend failure, code not valid", error(BackendFailure("Not Served")), "unknown:backendfailure"},
      {"text recognition unavailable", error(NativeOCRUnavailable("ocr_language_missing")), "ocr_language_missing"},
      {"text recognition unavailable, code not valid", error(NativeOCRUnavailable("no OCR")),
       "unknown:nativeocrunavailable"},
      {"unsafe lock file", error(NativeLockFileError("/profile/native.lock")), "unsafe_native_lock"},
      {"process error", error(PosixError(ETIMEDOUT)), "generic:" + std::to_string(ETIMEDOUT)},
      {"atomic write", error(AtomicWriteError(ENOSPC, AtomicWriteError::Step::write, "write")),
       "generic:" + std::to_string(ENOSPC)},
      {"system error", error(std::system_error(ENOENT, std::generic_category(), "x")),
       "generic:" + std::to_string(ENOENT)},
      {"JSON text", error(JSONError("Missing a comma", 4)), "unknown:jsonerror"},
      {"JSON record", error(JSONRecordError(JSONRecordError::Kind::keyNotFound, "a", "No a")),
       "unknown:jsonrecorderror"},
      {"client document", error(ClientDataError("catalog", "broken")), "unknown:clientdataerror"},
      {"edition registry", error(DistributionError(DistributionError::Kind::unknownLegacyChannel)),
       "unknown:distributionerror"},
      {"regular expression", error(text::RegexError("bad pattern")), "unknown:regexerror"},
      {"HTTP transfer", error(HttpError(HttpError::Kind::noAnswer, 7, "refused")), "unknown:httperror"},
      {"analytics relay", error(NativeProductAnalytics::HTTPStatus(503)), "unknown:httpstatus"},
      {"secret store", error(platform::ItemStoreError(platform::ItemStatus::locked, "locked")),
       "unknown:itemstoreerror"},
      {"character rules expression", error(PetBodyExpression::Failure::invalid("bad")),
       "unknown:petbodyexpressionfailure"},
      {"character model", error(render::RigLoadError("Cannot read model resource: x")), "unknown:rigloaderror"},
      {"client rules", error(clientrules::ClientRulesFault("out of memory")), "unknown:clientrulesfault"},
      // The standard library's own, named by the standard type.
      {"runtime error", error(std::runtime_error("sha256_failed")), "unknown:runtime_error"},
      {"invalid argument", error(std::invalid_argument("x")), "unknown:invalid_argument"},
      {"out of range", error(std::out_of_range("x")), "unknown:out_of_range"},
      {"logic error", error(std::logic_error("x")), "unknown:logic_error"},
  };
  auto store = makeStore();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    store->showError(c.error, "table");
    expected.push_back(c.code + "/table");
  }
  const std::vector<std::string> recorded = failures();
  ASSERT_EQ(recorded.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(recorded[i], expected[i]) << cases[i].name;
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
