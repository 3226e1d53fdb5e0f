// The program's delegate in process on a display of its own (Xvfb with
// openbox), with the OCR helper staged in the runtime folder: the store's
// capture closure and the device host's screen methods read the pixels of
// the X server and the text in them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppSelfCheckHost.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "store/NativeStore.h"
#include "support/async/CancellationError.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/kelwick/testing/DelegateTesting.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/XServer.h"
#include "ui/qt/QtMainExecutor.h"

namespace kw {
namespace {

class CaptureWiringX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    NativeLocalization::setLanguage("en-US");
    const auto presentation = folder.path() / "resources";
    testing::copyPetBodyRules(KW_RESOURCES_DIR, presentation);
    executor = std::make_unique<QtMainExecutor>();
    NativeShellInputs inputs = testing::delegateInputs(folder.path() / "profile", presentation);
    const std::filesystem::path runtime = KW_RUNTIME_DIR;
    inputs.app.helpers.guardian = runtime / "bin" / "kelwick-engine-guardian";
    inputs.app.helpers.bundledOCR =
        NativeHelperCommand{runtime / "bin" / "kelwick-ocr-helper", {KW_TESSDATA_DIR, "eng"}, {{"OMP_THREAD_LIMIT", "1"}}};
    NativeAppDelegate::Options options;
    options.arguments = {"kelwick"};
    options.showAlert = [](const std::string& message, const std::string& informative) {
      ADD_FAILURE() << message << " | " << informative;
    };
    delegate = std::make_unique<NativeAppDelegate>(std::move(inputs), std::move(options), *executor);
    QTimer::singleShot(0, [&] { delegate->applicationDidFinishLaunching(); });
    testing::pumpEvents([&] { return delegate->startupTask() && delegate->startupTask()->isDone(); }, 30000);
    ASSERT_TRUE(delegate->store());
    delegate->workspace()->hide();
  }

  void TearDown() override {
    if (!delegate) return;
    delegate->requestTermination();
    testing::pumpEvents([&] { return delegate->quitController().finished(); }, 20000);
  }

  // Another program's window with a line of text, in front and under the
  // pointer.
  std::unique_ptr<kwtest::ProgramRun> editor() {
    auto run = std::make_unique<kwtest::ProgramRun>(
        std::vector<std::string>{KW_CAPTURE_TEST_WINDOW, "editor", "Editor", "notes.txt", "f4f4ec",
                                 "The quick brown fox jumps", "0", "0", "1280", "800"},
        server.environment());
    const std::optional<std::string> ready = run->line(20000);
    if (!ready || ready->rfind("ready ", 0) != 0) throw std::runtime_error("the editor did not come");
    const std::string window = ready->substr(6);
    for (int attempt = 0; attempt < 100; ++attempt) {
      kwtest::ProgramRun(std::vector<std::string>{"xdotool", "windowactivate", "--sync", window, "mousemove", "--sync",
                                                  "20", "40"},
                         server.environment())
          .wait(10000);
      kwtest::ProgramRun active(std::vector<std::string>{"xdotool", "getactivewindow"}, server.environment());
      const std::optional<std::string> line = active.line(5000);
      active.wait(5000);
      if (line == window) return run;
    }
    throw std::runtime_error("the editor did not come forward");
  }

  template <class T>
  T finish(Task<T> task) {
    auto handle = spawn(*executor, std::move(task));
    testing::pumpEvents([&] { return handle.isDone(); }, 90000);
    return handle.get();
  }

  kwtest::XServer server;
  int argc = 1;
  char name[32] = "kw_kelwick_capture_ui_tests";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  testing::TemporaryFolder folder;
  std::unique_ptr<QtMainExecutor> executor;
  std::unique_ptr<NativeAppDelegate> delegate;
};

TEST_F(CaptureWiringX11, TheCaptureClosureAndTheScreenMethodsReadTheDisplay) {
  const auto window = editor();
  NativeStore& store = *delegate->store();
  ASSERT_TRUE(store.onCaptureScreen) << "the sampler has a capture closure";
  const std::shared_ptr<NativeCapturedScreen> screen = finish(store.onCaptureScreen());
  ASSERT_TRUE(screen);
  EXPECT_NE(screen->text.find("quick brown fox"), std::string::npos) << screen->text;
  EXPECT_EQ(screen->ocrProvider, "linux-tesseract");
  EXPECT_GE(screen->blockCount, 1);
  ASSERT_TRUE(screen->png);

  // The same screenshot through the device methods: the frame, then its
  // text read once in the languages asked for; then the file OCR of the
  // self-checks.
  NativeAppSelfCheckHost host(*delegate);
  const JSONValue frame =
      finish(host.deviceInvoke("native.screen.capture", {{"maxAttempts", 1}, {"attention", "cursor"}}));
  EXPECT_EQ(frame.text("captureMethod", ""), "native-linux-x11-shm");
  const JSONValue read =
      finish(host.deviceInvoke("native.screen.ocr", {{"imageBase64", frame.text("imageBase64", "")},
                                                     {"languages", JSONValue::array({"en-US"})}}));
  EXPECT_NE(read.text("fullText", "").find("quick brown fox"), std::string::npos) << writeJSON(read);
  const std::filesystem::path png = folder.path() / "screen.png";
  testing::writeFile(png, *screen->png);
  const JSONValue file = finish(host.recognizeImage(png, false));
  EXPECT_NE(file.text("text", "").find("quick brown fox"), std::string::npos) << writeJSON(file);

  // A stopped host captures no more.
  host.stopDevices();
  EXPECT_THROW(finish(store.onCaptureScreen()), CancellationError);
}

}  // namespace
}  // namespace kw
