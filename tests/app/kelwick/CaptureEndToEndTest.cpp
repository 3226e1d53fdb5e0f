// The program's screen observation end to end: on a display of the test's
// own, a bound profile that records activity captures the screen through
// the device host's probe (the X server's pixels, the OCR helper under the
// guardian) and the text it read reaches the fake backend.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

class CaptureEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  // The domain scenario with the user present, so nothing holds capture.
  std::filesystem::path scenario() {
    const std::filesystem::path file = folder.path() / "scenario.json";
    kw::testing::writeFile(file, std::regex_replace(kw::testing::readFile(KW_DOMAIN_SCENARIO),
                                                    std::regex(R"re("absencePresence":\s*"away")re"),
                                                    R"("absencePresence": "active")"));
    return file;
  }

  // The text of every capture batch the backend holds.
  std::string batches(kwtest::BoundProfile& bound) {
    std::string bodies;
    bound.backend().withActivity([&](kw::fake::FakeActivityPlane& activity) {
      for (const auto& [id, batch] : activity.batches) bodies += batch.body;
    });
    return bodies;
  }
};

TEST_F(CaptureEndToEnd, TheSamplersCaptureReadsTheScreenAndItsTextReachesTheBackend) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, scenario().string());
  bound.withoutDeliveries();
  bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  bound.backend().withActivity([](kw::fake::FakeActivityPlane& activity) { activity.captureEnabled = true; });
  std::filesystem::create_directories(profile / "native-client");
  kw::testing::writeFile(profile / "native-client" / "preferences.json",
                         R"({"debug": {"activitySamplingEnabled": true}})");

  // Another program's window with a line of text, in front, under the
  // pointer.
  auto editor = run({KW_CAPTURE_TEST_WINDOW, "editor", "Editor", "notes.txt", "f4f4ec", "The quick brown fox jumps",
                     "0", "0", "1280", "800"});
  const std::optional<std::string> ready = editor->line(20000);
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0);
  const std::string window = ready->substr(6);
  ASSERT_TRUE(xdotool({"mousemove", "--sync", "20", "40"}));

  auto program = start({});
  const std::filesystem::path log = profile / "logs" / "debug.log";
  // The program's own windows may take the focus as they come up: the
  // editor is brought forward again until a capture has been read.
  const auto recognized = [&](const kw::JSONValue& entry) {
    return entry.text("event", "") == "ocr.recognized" && entry.text("kind", "") == "linux-tesseract";
  };
  std::optional<kw::JSONValue> read;
  for (int turn = 0; turn < 12 && !read; ++turn) {
    xdotool({"windowactivate", window});
    read = kwtest::waitForLogEntry(log, recognized, 10000);
  }
  ASSERT_TRUE(read.has_value()) << kw::testing::readFile(log);
  EXPECT_EQ(read->text("route", ""), "activity");

  // The first minute's facts go up together once that minute has passed.
  std::string sent;
  for (int second = 0; second < 120 && sent.find("quick brown fox") == std::string::npos; ++second) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sent = batches(bound);
  }
  EXPECT_NE(sent.find("quick brown fox"), std::string::npos) << sent << "\n" << kw::testing::readFile(log);
}

}  // namespace
