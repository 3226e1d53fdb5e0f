// The settings window's root as the UI probe lists it: named after the
// selected pane, carrying the row of the last request, and following the
// interface language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QQuickItem>
#include <cstdlib>
#include <optional>
#include <string>

#include "store/navigation/NativeSettingsNavigation.h"
#include "store/navigation/NativeSettingsPane.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/support/files/TemporaryFolder.h"
#include "ui/design/UiProbe.h"
#include "ui/settings/SettingsObjects.h"
#include "ui/settings/SettingsView.h"

namespace kw {
namespace {

class SettingsRoot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The probe watches windows only when it has a file; the test reads its
    // snapshot directly.
    static testing::TemporaryFolder folder;
    ::setenv("KELWICK_UI_PROBE", (folder / "probe.json").c_str(), 1);
    static int argc = 1;
    static char name[] = "kw_ui_settings_tests";
    static char* argv[] = {name, nullptr};
    // Made once and never destroyed: Qt's own statics may be gone by the
    // time static objects are torn down at exit.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
  }
  void SetUp() override {
    NativeLanguage::shared().apply("zh-CN");
    view.resize(780, 600);
    view.show();
    settle();
  }

  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // The probed item called `name`, if it is listed.
  static std::optional<JSONValue> probed(const std::string& name) {
    const std::optional<JSONValue> document = tryParseJSON(UiProbe::snapshot().toStdString());
    if (!document) return std::nullopt;
    const JSONValue* items = document->find("items");
    if (items == nullptr || !items->isArray()) return std::nullopt;
    for (const JSONValue& item : *items->array()) {
      if (item.text("objectName", "") == name) return item;
    }
    return std::nullopt;
  }

  NativeSettingsNavigation navigation;
  SettingsView view{navigation};
};

TEST_F(SettingsRoot, NamesTheSelectedPaneAndCarriesTheRowOfTheLastRequest) {
  EXPECT_TRUE(probed("native-settings-brannock").has_value()) << "the character's pane at first";
  EXPECT_FALSE(probed("native-settings-focus-row").has_value()) << "no row asked for yet";
  struct Case {
    NativeSettingsPane pane;
    std::optional<std::string> focus;
    const char* root;
  };
  const Case cases[] = {
      {NativeSettingsPane::recordsPrivacy, "debug.activitySamplingEnabled", "native-settings-recordsPrivacy"},
      {NativeSettingsPane::general, "logs", "native-settings-general"},
      // A request without a row drops the earlier one's.
      {NativeSettingsPane::about, std::nullopt, "native-settings-about"},
      {NativeSettingsPane::recordsPrivacy, "debug.activitySamplingEnabled", "native-settings-recordsPrivacy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    navigation.select(c.pane, c.focus);
    settle();
    EXPECT_TRUE(probed(c.root).has_value());
    const std::optional<JSONValue> row = probed("native-settings-focus-row");
    ASSERT_EQ(row.has_value(), c.focus.has_value());
    if (row) {
      EXPECT_EQ(row->text("text", ""), *c.focus);
    }
  }
}

TEST_F(SettingsRoot, ThePaneTitleFollowsTheInterfaceLanguage) {
  navigation.select(NativeSettingsPane::recordsPrivacy, std::nullopt);
  settle();
  EXPECT_EQ(view.root().paneTitle().toStdString(), title(NativeSettingsPane::recordsPrivacy));
  const QString chinese = view.root().paneTitle();
  NativeLanguage::shared().apply("en-US");
  settle();
  EXPECT_EQ(view.root().paneTitle().toStdString(), title(NativeSettingsPane::recordsPrivacy));
  EXPECT_NE(view.root().paneTitle(), chinese);
  NativeLanguage::shared().apply("zh-CN");
}

}  // namespace
}  // namespace kw
