// "native.screen.ocr" through the device host and the real OCR helper, as
// staged in the runtime folder under the guardian beside it, on PNGs of
// text rendered by the test.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "features/devicehost/NativeDevices.h"
#include "features/devicehost/NativeScreenProbes.h"
#include "features/sensing/NativeCaptureImage.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/base/Base64.h"
#include "support/async/CancellationError.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/NativeError.h"
#include "tests/guardian/ChildProcess.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"

namespace kw {
namespace {

struct Rendered {
  std::string png;
  double width = 0, height = 0;
};

Rendered render(const std::filesystem::path& folder, const std::vector<std::string>& lines) {
  const std::filesystem::path file = folder / "text.png";
  std::vector<std::string> arguments{KW_TEXT_IMAGE, file.string(), "DejaVu Sans", "18", "smooth"};
  arguments.insert(arguments.end(), lines.begin(), lines.end());
  kwtest::ProgramRun run(arguments);
  if (run.wait(60000) != 0) throw std::runtime_error("the text was not rendered");
  std::ifstream in(file, std::ios::binary);
  Rendered out{std::string(std::istreambuf_iterator<char>(in), {})};
  const auto word = [&](std::size_t at) {
    return (static_cast<unsigned char>(out.png[at]) << 24) | (static_cast<unsigned char>(out.png[at + 1]) << 16) |
           (static_cast<unsigned char>(out.png[at + 2]) << 8) | static_cast<unsigned char>(out.png[at + 3]);
  };
  out.width = word(16), out.height = word(20);
  return out;
}

class ScreenOCR : public ::testing::Test {
 protected:
  ScreenOCR() {
    const std::filesystem::path runtime = KW_RUNTIME_DIR;
    NativeScreenProbes::Inputs inputs;
    inputs.rawJob = nativeTesseractRawJob(
        NativeHelperCommand{runtime / "bin" / "kelwick-ocr-helper", {KW_TESSDATA_DIR}, {{"OMP_THREAD_LIMIT", "1"}}},
        runtime / "bin" / "kelwick-engine-guardian", folder.path());
    probes = std::make_unique<NativeScreenProbes>(std::move(inputs));
  }

  JSONValue recognize(const std::string& png) {
    auto handle = spawn(executor, probes->recognizeRawImage(
                                      {{"imageBase64", encodeBase64(png)}, {"languages", JSONValue::array({"en-US"})}}));
    executor.runUntil([&] { return handle.isDone(); }, std::chrono::seconds(90));
    if (!handle.isDone()) throw std::runtime_error("the recognition did not end");
    return handle.get();
  }

  testing::TemporaryFolder folder;
  ManualExecutor executor;
  std::unique_ptr<NativeScreenProbes> probes;
};

TEST_F(ScreenOCR, ReadsARenderedLineWithItsBox) {
  const Rendered image = render(folder.path(), {"Quarterly budget review tomorrow"});
  const JSONValue answer = recognize(image.png);
  const std::string text = answer.text("fullText", "");
  for (const char* word : {"Quarterly", "budget", "review", "tomorrow"}) {
    EXPECT_NE(text.find(word), std::string::npos) << text;
  }
  const JSONValue::Array& blocks = *answer.find("blocks")->array();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_GT(answer.number("confidence", 0), 0);
  const JSONValue& box = *blocks[0].find("bbox");
  EXPECT_GE(box.number("x", -1), 0);
  EXPECT_GE(box.number("y", -1), 0);
  EXPECT_GT(box.number("width", 0), 0);
  EXPECT_GT(box.number("height", 0), 0);
  EXPECT_LE(box.number("x", 0) + box.number("width", 0), image.width);
  EXPECT_LE(box.number("y", 0) + box.number("height", 0), image.height);
}

TEST_F(ScreenOCR, ABlankImageHasNoText) {
  NativeImage blank{320, 80, false, std::vector<std::uint8_t>(320 * 80 * 4, 255)};
  EXPECT_EQ(recognize(nativePNG(blank.view())),
            JSONValue::object({{"fullText", ""}, {"confidence", 0}, {"blocks", JSONValue::array({})}}));
}

TEST_F(ScreenOCR, DataThatIsNoPNGStartsNoHelper) {
  try {
    recognize("GIF89a not a png at all");
    ADD_FAILURE() << "recognized";
  } catch (const NativeError& error) {
    EXPECT_EQ(error.message(), "invalid-ocr-image");
  }
}

TEST_F(ScreenOCR, StoppingTheHostEndsTheRecognitionInFlightAndItsHelper) {
  // The session's job runs a helper that takes the request and never
  // answers; it notes its pid first.
  const std::filesystem::path runtime = KW_RUNTIME_DIR;
  const NativeHelperCommand stalling{
      "/bin/sh", {"-c", "echo $$ > pid; printf '{\"ready\":true}\\n'; sleep 300"}, {}};
  ThreadPoolExecutor workers(1);
  NativeOCRSession session(
      executor,
      [&](const std::string& png) {
        return std::make_shared<NativeTesseractJob>(png, stalling, runtime / "bin" / "kelwick-engine-guardian",
                                                    folder.path());
      },
      &workers);
  NativeScreenProbes::Inputs inputs;
  inputs.capture = []() -> Task<NativeCaptureFrame> {
    NativeImage white{64, 32, false, std::vector<std::uint8_t>(64 * 32 * 4, 255)};
    co_return NativeCaptureFrame{
        JSONValue::object({{"imageBase64", encodeBase64(nativePNG(white.view()))}, {"visualHash", "h"}}), {}, {}};
  };
  inputs.ocr = &session;
  NativeScreenProbes screen(std::move(inputs));
  NativeDevicesPlatform platform;
  platform.screen = &screen;
  NativeDevices devices(executor, executor, NativeDevicesStore{}, std::move(platform));

  auto observing = spawn(executor, screen.captureObservation(1));
  const std::filesystem::path pidFile = folder.path() / "pid";
  // The helper runs in a process of its own, which tells nothing of ours
  // when it starts: its file is looked for in real time.
  pid_t helper = 0;
  for (int tries = 0; tries < 3000 && helper <= 0; ++tries) {
    executor.runUntilIdle();
    std::ifstream file(pidFile);
    if (!(file >> helper)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(helper, 0) << "the helper did not start";
  EXPECT_FALSE(observing.isDone());

  devices.stop();
  executor.runUntil([&] { return observing.isDone(); }, std::chrono::seconds(10));
  ASSERT_TRUE(observing.isDone());
  EXPECT_THROW(observing.get(), CancellationError);
  EXPECT_TRUE(kwtest::waitUntilGone(helper, 5000));
}

}  // namespace
}  // namespace kw
