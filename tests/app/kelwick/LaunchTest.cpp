// The launch sequence in process, on Qt's offscreen platform: what a failed
// start leaves behind, a quit with no older instance, and the first
// presentation of a profile without a binding.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "platform/fake/FakeLifecycle.h"
#include "store/NativeStore.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "support/log/NativeRuntimeLog.h"
#include "tests/app/kelwick/testing/DelegateTesting.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "tests/support/files/TemporaryFolder.h"
#include "ui/pet/PetWindow.h"
#include "ui/qt/QtMainExecutor.h"

namespace kw {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "kw_kelwick_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* shared = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return *shared;
}

class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLocalization::setLanguage("en-US");
    testing::copyPetBodyRules(KW_RESOURCES_DIR, presentation);
  }

  // Makes the delegate and runs its launch until the event loop ends (its
  // status) or `until` holds (none).
  std::optional<int> launch(std::vector<std::string> arguments, const std::function<bool()>& until = {}) {
    NativeShellInputs inputs = testing::delegateInputs(profile, presentation);
    NativeAppDelegate::Options options;
    options.arguments = std::move(arguments);
    options.arch = "x86_64";
    options.showAlert = [this](const std::string& message, const std::string& informative) {
      alerts.push_back(message + " | " + informative);
    };
    options.lifecycle = lifecycle;
    options.chooseSaveFile = [this](std::string proposed) -> Task<std::optional<std::filesystem::path>> {
      proposedNames.push_back(proposed);
      co_return savedFile;
    };
    delegate = std::make_unique<NativeAppDelegate>(std::move(inputs), std::move(options), executor);
    QTimer::singleShot(0, [this] { delegate->applicationDidFinishLaunching(); });
    return pump(until);
  }

  // Runs the event loop until it ends (its status) or `until` holds (none).
  std::optional<int> pump(const std::function<bool()>& until) { return testing::pumpEvents(until); }

  JSONValue invoke(const std::string& name) {
    auto answer = spawn(executor, delegate->store()->invoke(name, {}));
    pump([&] { return answer.isDone(); });
    return answer.get();
  }

  std::vector<JSONValue> logLines(const std::string& name) const {
    std::vector<JSONValue> lines;
    const auto file = profile / "logs" / name;
    if (!std::filesystem::exists(file)) return lines;
    std::string text = testing::readFile(file);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(parseJSON(text.substr(start, end - start)));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  // First: the executor below belongs to the application's thread.
  QApplication& app = application();
  testing::TemporaryFolder folder;
  std::filesystem::path presentation = folder.path() / "resources";
  std::filesystem::path profile = folder.path() / "profile";
  QtMainExecutor executor;
  std::unique_ptr<NativeAppDelegate> delegate;
  std::vector<std::string> alerts;
  // What the save dialog answers, and the names it proposed.
  std::optional<std::filesystem::path> savedFile;
  std::vector<std::string> proposedNames;
  std::shared_ptr<platform::FakeLifecycle> lifecycle = std::make_shared<platform::FakeLifecycle>();
};

TEST_F(Launch, ADelegateBuildsNothingUntilLaunched) {
  NativeShellInputs inputs;
  inputs.app.connection.profileRoot = profile;
  int renderers = 0;
  inputs.renderer = [&](const NativeRect&, const NativePresentationResources&) {
    renderers += 1;
    return std::make_shared<MinimalRenderer>();
  };
  NativeAppDelegate made(std::move(inputs), {}, executor);
  EXPECT_FALSE(made.store());
  EXPECT_FALSE(made.pet());
  EXPECT_FALSE(made.workspace());
  EXPECT_FALSE(made.renderer());
  EXPECT_FALSE(made.stopping());
  EXPECT_FALSE(made.quietStartup());
  EXPECT_FALSE(made.requestedPetVisible());
  EXPECT_FALSE(made.bodyRules());
  EXPECT_FALSE(made.startupTask());
  EXPECT_TRUE(made.previewPhases().empty());
  EXPECT_EQ(made.quitController().repliesPending(), 0);
  EXPECT_EQ(renderers, 0);
  EXPECT_FALSE(std::filesystem::exists(profile)) << "nothing is written before the launch";
}

TEST_F(Launch, InvalidRulesFailWithTheirEventAndTheAlert) {
  testing::writeFile(presentation / "pet-body" / "pet-body.json", R"({"schemaVersion": 1})");
  EXPECT_EQ(launch({"kelwick"}), 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].substr(0, alerts[0].find(" | ")), "Kelwick could not start");
  const auto pet = logLines("pet.log");
  ASSERT_EQ(pet.size(), 1u);
  EXPECT_EQ(pet[0].text("event", ""), "pet.rules");
  EXPECT_EQ(pet[0].text("code", ""), "rules_invalid");
  EXPECT_EQ(pet[0].text("status", ""), "failed");
  const auto debug = logLines("debug.log");
  ASSERT_FALSE(debug.empty());
  EXPECT_EQ(debug.back().text("event", ""), "startup.failed");
  EXPECT_EQ(debug.back().text("code", ""), "native_startup_failed");
  EXPECT_FALSE(std::filesystem::exists(profile / "native.lock")) << "the launch stopped before the lock";
}

TEST_F(Launch, AProfileReachedThroughALinkIsRefusedBeforeAnythingIsMade) {
  std::filesystem::create_directories(folder.path() / "real");
  std::filesystem::create_directory_symlink(folder.path() / "real", folder.path() / "link");
  profile = folder.path() / "link" / "profile";
  EXPECT_EQ(launch({"kelwick"}), 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("invalid_client_profile"), std::string::npos) << alerts[0];
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "real" / "profile" / "native.lock"));
  EXPECT_TRUE(logLines("pet.log").empty());
}

TEST_F(Launch, MissingRulesAreNoFailure) {
  std::filesystem::remove(presentation / "pet-body" / "pet-body.json");
  launch({"kelwick", "--quiet"}, [this] { return delegate->workspace() && delegate->workspace()->isVisible(); });
  EXPECT_TRUE(alerts.empty());
  EXPECT_FALSE(delegate->bodyRules());
  EXPECT_TRUE(delegate->previewPhases().empty()) << "phases are kept only for the shared-preview self-check";
}

TEST_F(Launch, QuitForUpdateWithNoOlderInstanceEndsAtOnce) {
  EXPECT_EQ(launch({"kelwick", "--quit-for-update"}), 0);
  EXPECT_FALSE(delegate->store());
  EXPECT_FALSE(delegate->workspace());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(Launch, AnUnboundProfileOpensTheWorkbenchWithTheCharacterHidden) {
  launch({"kelwick", "--quiet", "--tab", "brannock", "--shared-preview-smoke"},
         [this] { return delegate->startupTask() && delegate->startupTask()->isDone(); });
  ASSERT_TRUE(delegate->store());
  EXPECT_TRUE(delegate->quietStartup());
  EXPECT_TRUE(delegate->workspace()->isVisible());
  EXPECT_FALSE(delegate->pet()->isVisible());
  EXPECT_FALSE(delegate->requestedPetVisible());
  EXPECT_EQ(delegate->store()->workbenchTab(), NativeWorkbenchTab::brannock);
  EXPECT_EQ(delegate->workspace()->windowTitle().toStdString(), "Kelwick");
  std::vector<std::string> phases;
  for (const auto& phase : delegate->previewPhases()) phases.push_back(*phase.at("phase").string());
  EXPECT_EQ(phases, (std::vector<std::string>{"launch", "windows-built", "engine-start", "engine-failed"}));

  // Host commands reach the shell through the store's command bus.
  EXPECT_EQ(writeJSON(invoke("window.state")), R"({"brannockAvailable":false,"visible":false})");
  invoke("window.showPet");
  EXPECT_TRUE(delegate->pet()->isVisible());
  EXPECT_EQ(writeJSON(invoke("window.state")), R"({"brannockAvailable":true,"visible":true})");

  // The log goes where the user saves it; a cancelled dialog writes nothing.
  savedFile = folder.path() / "exported.json";
  EXPECT_EQ(writeJSON(invoke("logs.export")), R"({"ok":true})");
  EXPECT_EQ(proposedNames, std::vector<std::string>{"Kelwick-diagnostics.json"});
  EXPECT_TRUE(parseJSON(testing::readFile(*savedFile)).isObject());
  savedFile.reset();
  std::filesystem::remove(folder.path() / "exported.json");
  EXPECT_EQ(writeJSON(invoke("logs.export")), R"({"ok":false})");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "exported.json"));

  // The machine's lock reaches the gate on the main thread; the quit ends
  // the following.
  lifecycle->send("lock-screen");
  pump([&] { return delegate->deviceLifecycle()->locked(); });
  EXPECT_TRUE(delegate->deviceLifecycle()->locked());

  // "app.quit" answers first, then the one quit sequence ends the loop.
  EXPECT_EQ(writeJSON(invoke("app.quit")), R"({"ok":true})");
  auto& quit = delegate->quitController();
  pump([&] { return quit.finished() && quit.repliesPending() == 0; });
  EXPECT_TRUE(quit.finished());
  EXPECT_TRUE(delegate->stopping());
  EXPECT_TRUE(lifecycle->stopped);
  EXPECT_FALSE(std::filesystem::exists(profile / "native.lock") && !testing::readFile(profile / "native.lock").empty())
      << "the lock is emptied when the program ends";
}

}  // namespace
}  // namespace kw
