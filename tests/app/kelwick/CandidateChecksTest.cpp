// The store candidate's directory-access check in process, on Qt's
// offscreen platform: the delegate carries the candidate's application id
// and edition as a build configured with KW_APPLICATION_ID and
// KW_DISTRIBUTION would, its profile is bound to the fake backend (grants
// are kept for a connected profile), the data folders lie in the test's own
// folder, and the test answers the folder chooser. The check is run on one
// profile once per launch, as its harness does across a restart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeSelfChecks.h"
#include "platform/fake/FakeLifecycle.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "selfcheck/NativeDirectorySmoke.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/DelegateTesting.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/support/http/ConnectProxy.h"
#include "ui/qt/QtMainExecutor.h"

namespace kw {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "kw_kelwick_candidate_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* shared = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return *shared;
}

class CandidateChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLocalization::setLanguage("en-US");
    testing::copyPetBodyRules(KW_RESOURCES_DIR, presentation);
    bound = std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
    // Made by the harness: a failure is reported only into a folder that
    // is there.
    std::filesystem::create_directories(evidence);
    std::filesystem::create_directories(fixture);
    testing::writeFile(fixture / "marker.txt", marker);
  }

  void writeRequest(const std::string& phase) {
    testing::writeFile(request, writeJSON(JSONValue::object({{"fixturePath", JSONValue(fixture.string())},
                                                             {"marker", JSONValue(marker)},
                                                             {"phase", JSONValue(phase)}})));
  }

  // One launch of the candidate with the check; its exit status. Each
  // folder chooser that opens is answered by `answer`.
  std::optional<int> launch(const std::function<void(QFileDialog&)>& answer) {
    NativeAppDelegate::Options options;
    options.arguments = {"kelwick", "--quiet", "--directory-smoke", request.string(), "--directory-smoke-evidence",
                         evidence.string()};
    options.arch = "x86_64";
    options.bundle.information = {{"CFBundleIdentifier", JSONValue("vantrel.kelwick.mas-candidate")},
                                  {"KelwickDistribution", JSONValue("mas")}};
    options.showAlert = [this](const std::string& message, const std::string& informative) {
      alerts.push_back(message + " | " + informative);
    };
    options.lifecycle = std::make_shared<platform::FakeLifecycle>();
    // The binding's credential, in the test's own Secret Service.
    options.keychain = std::make_shared<platform::SecretServiceItemStore>(
        platform::SecretServiceItemStore::lockFileOf(profile));
    options.selfChecks = NativeSelfChecks::program();
    delegate.reset();
    NativeShellInputs inputs = testing::delegateInputs(profile, presentation);
    inputs.app.connection.keychainService = "vantrel.kelwick.backend";
    delegate = std::make_unique<NativeAppDelegate>(std::move(inputs), std::move(options), executor);
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        dialogTitles.push_back(dialog->windowTitle().toStdString());
        answer(*dialog);
      }
    });
    chooser.start(20);
    QTimer::singleShot(0, [this] { delegate->applicationDidFinishLaunching(); });
    return testing::pumpEvents({}, 60'000);
  }

  JSONValue evidenceReport() const {
    return parseJSON(testing::readFile(evidence / NativeDirectorySmoke::evidenceFile));
  }

  QApplication& app = application();
  testing::TemporaryFolder folder;
  const std::filesystem::path root = std::filesystem::canonical(folder.path());
  testing::ScopedEnvironment home{"HOME", (root / "home").string()};
  testing::ScopedEnvironment data{"XDG_DATA_HOME", (root / "home" / "data").string()};
  std::filesystem::path presentation = root / "resources";
  // In the candidate edition's profile area, named as its harness names it.
  std::filesystem::path profile = root / "home" / "data" / "Kelwick Client" / "brannock-native-app-smoke-candidate";
  std::filesystem::path request = profile / "request.json";
  std::filesystem::path evidence = profile / "evidence";
  std::string marker = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
  std::filesystem::path fixture = root / ("brannock-directory-scope-" + marker);
  std::unique_ptr<kwtest::BoundProfile> bound;
  QtMainExecutor executor;
  std::unique_ptr<NativeAppDelegate> delegate;
  std::vector<std::string> alerts;
  std::vector<std::string> dialogTitles;
};

TEST_F(CandidateChecks, AChosenFolderSurvivesTheRestartAndIsRefusedOnceRevoked) {
  writeRequest("select");
  // The chooser opens at the fixture folder: accepting it chooses that.
  EXPECT_EQ(launch([](QFileDialog& dialog) { QMetaObject::invokeMethod(&dialog, "accept"); }), 0);
  ASSERT_EQ(dialogTitles.size(), 1u);
  EXPECT_EQ(dialogTitles[0], NativeDirectorySmoke::chooserMessage);
  const JSONValue selected = evidenceReport();
  EXPECT_EQ(selected.text("actualBundleIdentifier", ""), "vantrel.kelwick.mas-candidate");
  EXPECT_EQ(selected.text("phase", ""), "select");
  EXPECT_EQ(selected.text("profileRoot", ""), profile.string());
  EXPECT_EQ(selected["bookmarkPersisted"] ? selected["bookmarkPersisted"]->boolean() : std::nullopt, true);
  EXPECT_EQ(selected["ok"] ? selected["ok"]->boolean() : std::nullopt, true) << writeJSON(selected);

  writeRequest("restore");
  dialogTitles.clear();
  EXPECT_EQ(launch([](QFileDialog& dialog) { dialog.reject(); }), 0);
  EXPECT_TRUE(dialogTitles.empty()) << "a restart asks for nothing";
  const JSONValue restored = evidenceReport();
  EXPECT_EQ(restored.text("phase", ""), "restore");
  for (const char* key : {"bookmarkRestored", "scopedMarkerRead", "revocationRejected", "ok"}) {
    EXPECT_EQ(restored[key] ? restored[key]->boolean() : std::nullopt, true) << key << ": " << writeJSON(restored);
  }

  // The grant is gone for good: a third run cannot restore it.
  EXPECT_EQ(launch([](QFileDialog& dialog) { dialog.reject(); }), 0);
  const JSONValue again = evidenceReport();
  EXPECT_EQ(again.text("errorCode", ""), "Bookmark canonicalization failed after restart");
  EXPECT_TRUE(alerts.empty());
}

TEST_F(CandidateChecks, ACancelledChooserIsReported) {
  writeRequest("select");
  EXPECT_EQ(launch([](QFileDialog& dialog) { dialog.reject(); }), 0);
  EXPECT_EQ(evidenceReport().text("errorCode", ""), "Directory smoke picker cancelled");
}

}  // namespace
}  // namespace kw
