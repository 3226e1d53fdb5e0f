// The settings window's real QML over a fake store, in a window on a
// display of the test's own (Xvfb with openbox). The pointer and the keys
// come from xdotool; the items' screen rectangles come from the UI probe's
// file, as a test outside the process would read them. The model runs on a
// manual executor: highlights and patches wait until the test advances
// virtual time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QVBoxLayout>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <string_view>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>

#include "app/settings/NativeCompanionDevicesModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "services/NativeUserDefaults.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/settings/FakeSettingsStore.h"
#include "tests/store/testing/FakeGuideSheetStores.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/TestWindow.h"
#include "tests/ui/pet/XServer.h"
#include "ui/design/UiProbe.h"
#include "ui/settings/SettingsGuideSheets.h"
#include "ui/settings/SettingsObjects.h"
#include "ui/settings/SettingsView.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

kwtest::ProbeFile probeFile;
kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install(
    "kw_ui_settings_tests", [] { probeFile.create("settings"); },
    {}, [] { probeFile.remove(); });

class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("zh-CN");
    store.navigation.onOpenSettings = [this] { ++opened; };
    window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setWindowTitle(QStringLiteral("Settings under test"));
    view = new SettingsView(store, executor, defaults, window.get());
    auto* box = new QVBoxLayout(window.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    // The window's smallest size: the panes scroll.
    window->resize(680, 480);
    window->move(60, 40);
    window->show();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(window->winId()), 10000));
    xdotool({QStringLiteral("windowactivate"), QString::number(window->winId())});
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == window.get(); }));
  }

  void TearDown() override {
    view = nullptr;
    window.reset();
    executor.runUntilIdle();
  }

  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil([&] { executor.runUntilIdle(); }, until, limitMs);
  }
  // Lets Qt draw and the probe write for a moment.
  void settle() { pump([] { return false; }, 300); }
  void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    pump([&] { return process.state() == QProcess::NotRunning; }, 20000);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString();
  }
  void xdotool(const QStringList& arguments) { run(QStringLiteral("xdotool"), arguments); }
  void click(QPoint at) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
  }
  void key(const char* name) { xdotool({QStringLiteral("key"), QString::fromLatin1(name)}); }

  std::optional<QJsonObject> probed(const QString& name, const std::function<bool(const QJsonObject&)>& ready = {},
                                    int limitMs = 10000) {
    std::optional<QJsonObject> found;
    pump([&] { return (found = probeFile.find(name, ready)).has_value(); }, limitMs);
    return found;
  }
  // What the probe saw last, for a failure's message.
  static std::string seen() {
    std::string out;
    for (const QJsonValue& value : probeFile.items()) {
      const QJsonObject item = value.toObject();
      out += item.value(QStringLiteral("objectName")).toString().toStdString() + " \"" +
             item.value(QStringLiteral("text")).toString().toStdString() + "\"\n";
    }
    return out;
  }
  bool gone(const QString& name) {
    settle();
    return !probed(name, {}, 200).has_value();
  }
  static QPoint centre(const QJsonObject& item) { return kwtest::ProbeFile::centre(item); }
  static QQuickItem* named(QQuickItem* in, const QString& name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* child : in->childItems()) {
      if (QQuickItem* found = named(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* item(const QString& name) const { return view->rootObject() ? named(view->rootObject(), name) : nullptr; }

  // The row sits in the middle of the form, or the form cannot scroll it
  // any closer (it is at its top or bottom).
  ::testing::AssertionResult centred(const QString& row) {
    QQuickItem* form = item(QStringLiteral("native-settings-form"));
    QQuickItem* target = item(QStringLiteral("native-settings-row-") + row);
    if (!form || !target) return ::testing::AssertionFailure() << "no form or no row";
    const double middle = target->mapToItem(form, QPointF(0, target->height() / 2)).y();
    const double contentY = form->property("contentY").toDouble();
    const double limit = form->property("contentHeight").toDouble() - form->height();
    if (std::abs(middle - form->height() / 2) <= 1.5 || contentY <= 0.5 || contentY >= limit - 0.5) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "row middle " << middle << " in a form " << form->height()
                                         << " high at " << contentY;
  }
  bool highlighted(const QString& row) {
    QQuickItem* target = item(QStringLiteral("native-settings-row-") + row);
    return target && target->property("highlighted").toBool();
  }
  // Scrolls the routes sheet until the named item is in its middle (or as
  // near as the sheet scrolls); gives its rectangle on the screen then.
  std::optional<QJsonObject> inSheet(const QString& name, const QString& sheetName = QStringLiteral("native-model-routing")) {
    QQuickItem* sheet = item(sheetName);
    QQuickItem* form = sheet ? named(sheet, QStringLiteral("native-settings-form")) : nullptr;
    QQuickItem* target = item(name);
    if (!form || !target) return std::nullopt;
    QMetaObject::invokeMethod(form, "centre", Q_ARG(QVariant, QVariant::fromValue<QObject*>(target)),
                              Q_ARG(QVariant, false));
    const double y = target->mapToScene(QPointF(0, 0)).y();
    settle();
    return probed(name, [&](const QJsonObject& found) {
      return std::abs(found.value(QStringLiteral("y")).toInt() - window->geometry().y() - y) < 2;
    });
  }
  bool scrolling() {
    QQuickItem* form = item(QStringLiteral("native-settings-form"));
    return form && form->property("moving").toBool();
  }

  int count(const std::string& command) const {
    const auto names = store.callNames();
    return static_cast<int>(std::count(names.begin(), names.end(), command));
  }

  ManualExecutor executor;
  testing::FakeSettingsStore store;
  std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
  int opened = 0;
  std::unique_ptr<QWidget> window;
  SettingsView* view = nullptr;
};

TEST_F(SettingsWindow, ADeepLinkCentresAndHighlightsItsRowForItsWholeTime) {
  ASSERT_TRUE(probed(QStringLiteral("native-settings-brannock")).has_value()) << "the character's pane at first";
  store.navigation.settings().select(NativeSettingsPane::speech, "proactive.silenceAfterUserMinutes");
  const auto row = probed(QStringLiteral("native-settings-row-proactive.silenceAfterUserMinutes"));
  ASSERT_TRUE(row.has_value());
  ASSERT_TRUE(probed(QStringLiteral("native-settings-highlight")).has_value());
  // The animation is the view's own, in real time: wait for it to end.
  ASSERT_TRUE(pump([&] {
    QQuickItem* form = item(QStringLiteral("native-settings-form"));
    return form && form->property("contentY").toDouble() > 0 && centred("proactive.silenceAfterUserMinutes");
  })) << centred("proactive.silenceAfterUserMinutes").message();
  EXPECT_TRUE(probed(QStringLiteral("native-settings-focus-row"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("proactive.silenceAfterUserMinutes");
              }).has_value());

  // A second request 1 s later keeps its own 1.5 s.
  executor.advance(1s);
  ASSERT_TRUE(highlighted(QStringLiteral("proactive.silenceAfterUserMinutes")));
  store.navigation.settings().select(NativeSettingsPane::speech, "ttsVolume");
  ASSERT_TRUE(pump([&] { return highlighted(QStringLiteral("ttsVolume")); }));
  EXPECT_FALSE(highlighted(QStringLiteral("proactive.silenceAfterUserMinutes")));
  ASSERT_TRUE(pump([&] { return centred("ttsVolume") && !scrolling(); }));
  executor.advance(1s);
  settle();
  EXPECT_TRUE(highlighted(QStringLiteral("ttsVolume"))) << "the first pass ended the second highlight";
  executor.advance(500ms);
  EXPECT_TRUE(pump([&] { return !highlighted(QStringLiteral("ttsVolume")); }));
  EXPECT_TRUE(gone(QStringLiteral("native-settings-highlight")));
}

TEST_F(SettingsWindow, SwitchesAndTheSliderWriteThroughTheStoreAndARefusalSpringsBack) {
  const auto keepOnTop = probed(QStringLiteral("native-settings-switch-alwaysOnTop"));
  ASSERT_TRUE(keepOnTop.has_value());
  click(centre(*keepOnTop));
  ASSERT_TRUE(pump([&] { return store.patches.size() == 1; }));
  EXPECT_EQ(JSONValue(store.patches.back()), parseJSON(R"({"alwaysOnTop": false})"));
  executor.advance(50ms);
  EXPECT_TRUE(pump([&] { return !item(QStringLiteral("native-settings-switch-alwaysOnTop"))->property("checked").toBool(); }));

  // Refused: the switch shows the stored value again.
  store.refuse = "invalid_local_preferences";
  const auto follow = probed(QStringLiteral("native-settings-switch-followMouse"));
  ASSERT_TRUE(follow.has_value());
  click(centre(*follow));
  ASSERT_TRUE(pump([&] { return store.patches.size() == 2; }));
  executor.advance(50ms);
  settle();
  EXPECT_TRUE(item(QStringLiteral("native-settings-switch-followMouse"))->property("checked").toBool());
  store.refuse.reset();

  // A drag across the whole slider: every value on the grid, ending at 1.
  const auto slider = probed(QStringLiteral("native-settings-scale-slider"));
  ASSERT_TRUE(slider.has_value());
  const int y = centre(*slider).y();
  const int left = slider->value(QStringLiteral("x")).toInt() + 2;
  const int right = left + slider->value(QStringLiteral("width")).toInt() + 40;
  const std::size_t before = store.patches.size();
  xdotool({QStringLiteral("mousemove"), QString::number(left), QString::number(y), QStringLiteral("mousedown"),
           QStringLiteral("1")});
  for (int x = left; x <= right; x += 30) {
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
  }
  xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
  ASSERT_TRUE(pump([&] { return store.patches.size() >= before + 3; }));
  settle();
  for (std::size_t i = before; i < store.patches.size(); ++i) {
    const double v = JSONValue(store.patches[i]).number("scale", -1);
    EXPECT_NEAR(std::round((v - 0.25) / 0.05) * 0.05 + 0.25, v, 1e-9) << v;
  }
  EXPECT_EQ(JSONValue(store.patches.back()).number("scale", 0), 1.0);
  executor.advance(100ms);
  EXPECT_TRUE(probed(QStringLiteral("native-settings-scale-text"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("100%");
              }).has_value());
}

TEST_F(SettingsWindow, SheetsCloseByMouseAndEscapeAndAskBeforeLosingEdits) {
  const auto capabilities = probed(QStringLiteral("native-settings-optional-capabilities"));
  ASSERT_TRUE(capabilities.has_value());
  click(centre(*capabilities));
  ASSERT_TRUE(probed(QStringLiteral("native-settings-sheet-capabilities")).has_value());
  key("Escape");
  ASSERT_TRUE(pump([&] { return !view->model().sheet().has_value(); }));

  // A sheet with unsaved edits: Escape does nothing, Close asks. The
  // routes sheet's content reports clean when it shows, so the edits are
  // reported after it.
  const auto openRoutes = [&] {
    ASSERT_TRUE(pump([&] { return item(QStringLiteral("native-model-routing")) == nullptr; }));
    view->model().openSheet(NativeSettingsSheet::routes);
    ASSERT_TRUE(pump([&] { return item(QStringLiteral("native-model-routing")) != nullptr; }));
  };
  openRoutes();
  view->model().setSheetDraftState(true, false);
  const auto close = probed(QStringLiteral("native-settings-sheet-close"));
  ASSERT_TRUE(close.has_value());
  key("Escape");
  settle();
  EXPECT_EQ(view->model().sheet(), NativeSettingsSheet::routes);
  EXPECT_FALSE(view->model().discardSheetOpen());
  click(centre(*close));
  ASSERT_TRUE(probed(QStringLiteral("native-settings-discard-dialog")).has_value());
  // Escape is the dialog's "Keep editing".
  key("Escape");
  ASSERT_TRUE(pump([&] { return !view->model().discardSheetOpen(); }));
  EXPECT_TRUE(view->model().sheetDirty());
  click(centre(*close));
  const auto discard = probed(QStringLiteral("native-settings-discard"));
  ASSERT_TRUE(discard.has_value());
  click(centre(*discard));
  ASSERT_TRUE(pump([&] { return !view->model().sheet().has_value(); }));
  EXPECT_FALSE(view->model().sheetDirty());

  // While the sheet saves, Close is off and a click on it does nothing;
  // a click outside the sheet never closes it.
  openRoutes();
  view->model().setSheetDraftState(false, true);
  ASSERT_TRUE(probed(QStringLiteral("native-settings-sheet-close"), [](const QJsonObject& item) {
                return !item.value(QStringLiteral("enabled")).toBool(true);
              }).has_value());
  click(centre(*close));
  click(QPoint(window->geometry().x() + 20, window->geometry().y() + 20));
  settle();
  EXPECT_EQ(view->model().sheet(), NativeSettingsSheet::routes);
  view->model().setSheetDraftState(false, false);
  ASSERT_TRUE(probed(QStringLiteral("native-settings-sheet-close"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("enabled")).toBool(false);
              }).has_value());
  click(centre(*close));
  EXPECT_TRUE(pump([&] { return !view->model().sheet().has_value(); }));
}

TEST_F(SettingsWindow, NeedsAttentionResolvesToTheRowAndTheSidebarFollowsTheLanguage) {
  store.change([](NativeSettingsReading& r) {
    r.snapshot = parseJSON(R"({"persistentT1": {"count": 2, "aiNeedsAttention": true, "agentPendingCount": 2}})");
  });
  const auto badge = probed(QStringLiteral("native-settings-badge-needsAttention"));
  ASSERT_TRUE(badge.has_value());
  EXPECT_EQ(badge->value(QStringLiteral("text")).toString(), QStringLiteral("2"));
  const auto pane = probed(QStringLiteral("native-settings-pane-needsAttention"));
  ASSERT_TRUE(pane.has_value());
  click(centre(*pane));
  ASSERT_TRUE(probed(QStringLiteral("native-settings-row-attention.ai")).has_value());
  const auto resolve = probed(QStringLiteral("native-settings-resolve-attention.agents"));
  ASSERT_TRUE(resolve.has_value());
  click(centre(*resolve));
  ASSERT_TRUE(probed(QStringLiteral("native-settings-general")).has_value());
  EXPECT_EQ(store.navigation.settings().destinationRowID(), "externalAgentActivity.enabled");
  EXPECT_EQ(opened, 2);

  NativeLanguage::shared().apply("en-US");
  EXPECT_TRUE(probed(QStringLiteral("native-settings-pane-speech"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("Voice & speech");
              }).has_value());
  NativeLanguage::shared().apply("zh-CN");
}

// Whether a visible text item of the window reads `text`.
bool showsText(QQuickItem* in, const QString& text) {
  if (!in->isVisible()) return false;
  if (in->property("text").toString() == text) return true;
  for (QQuickItem* child : in->childItems()) {
    if (showsText(child, text)) return true;
  }
  return false;
}

TEST_F(SettingsWindow, TheRoutesSheetAsksBeforeLosingADraftAndCannotCloseWhileSaving) {
  store.change([](NativeSettingsReading& r) {
    r.settings = parseJSON(R"({"uiLanguage": "zh-CN", "aiProvider": "openai", "aiModel": "gpt-4o-mini",
        "aiBaseURL": "https://api.openai.com/v1", "modelConfigurationEditable": true,
        "modelRouting": {"sessionSummary": {"enabled": false, "provider": "openai", "model": "gpt-4o-mini",
                                            "baseURL": "https://api.openai.com/v1"}}})");
  });
  store.navigation.settings().select(NativeSettingsPane::aiAccount, std::nullopt);
  const auto link = probed(QStringLiteral("native-settings-routes-link"));
  ASSERT_TRUE(link.has_value());
  click(centre(*link));
  const auto header = probed(QStringLiteral("native-model-route-sessionSummary-header"));
  ASSERT_TRUE(header.has_value());
  EXPECT_GE(header->value(QStringLiteral("height")).toInt(), 48);
  click(centre(*header));
  const auto own = probed(QStringLiteral("native-model-route-sessionSummary-enabled"));
  ASSERT_TRUE(own.has_value());
  click(centre(*own));
  ASSERT_TRUE(probed(QStringLiteral("native-model-route-sessionSummary-model")).has_value());
  const auto model = inSheet(QStringLiteral("native-model-route-sessionSummary-model"));
  ASSERT_TRUE(model.has_value());
  click(centre(*model));
  key("ctrl+a");
  xdotool({QStringLiteral("type"), QStringLiteral("gpt-4.1")});
  ASSERT_TRUE(pump([&] { return view->model().sheetDirty(); }));
  ASSERT_TRUE(probed(QStringLiteral("native-model-route-sessionSummary-model"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("gpt-4.1");
              }).has_value())
      << UiProbe::snapshot().toStdString();

  // Close asks; "Keep editing" keeps the draft.
  const auto close = probed(QStringLiteral("native-settings-sheet-close"));
  ASSERT_TRUE(close.has_value());
  click(centre(*close));
  ASSERT_TRUE(probed(QStringLiteral("native-settings-discard-dialog")).has_value());
  EXPECT_TRUE(showsText(view->quickWindow()->contentItem(), QStringLiteral("放弃未保存的修改？")));
  const auto keep = probed(QStringLiteral("native-settings-keep-editing"));
  ASSERT_TRUE(keep.has_value());
  click(centre(*keep));
  ASSERT_TRUE(pump([&] { return !view->model().discardSheetOpen(); }));
  EXPECT_TRUE(probed(QStringLiteral("native-model-route-sessionSummary-model"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("gpt-4.1");
              }).has_value());

  // Saving: neither Close nor Escape closes; then "Saved".
  store.patchDelay = std::chrono::milliseconds(500);
  const auto save = inSheet(QStringLiteral("native-model-route-sessionSummary-save"));
  ASSERT_TRUE(save.has_value());
  click(centre(*save));
  ASSERT_TRUE(pump([&] { return view->model().sheetBusy(); }));
  ASSERT_TRUE(probed(QStringLiteral("native-settings-sheet-close"), [](const QJsonObject& item) {
                return !item.value(QStringLiteral("enabled")).toBool(true);
              }).has_value());
  click(centre(*close));
  key("Escape");
  settle();
  EXPECT_EQ(view->model().sheet(), NativeSettingsSheet::routes);
  EXPECT_FALSE(view->model().discardSheetOpen());
  ASSERT_EQ(store.patches.size(), 1u);
  EXPECT_EQ(JSONValue(store.patches[0]), parseJSON(R"({"modelRouting": {"sessionSummary": {"enabled": true,
      "provider": "openai", "model": "gpt-4.1", "baseURL": "https://api.openai.com/v1"}}})"));
  executor.advance(std::chrono::milliseconds(600));
  EXPECT_TRUE(probed(QStringLiteral("native-model-route-sessionSummary-saved")).has_value());
  EXPECT_TRUE(probed(QStringLiteral("native-model-route-sessionSummary-summary"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("openai / gpt-4.1 · 单独设置");
              }).has_value());
  click(centre(*close));
  EXPECT_TRUE(pump([&] { return !view->model().sheet().has_value(); }));
}

TEST_F(SettingsWindow, TheMemoryDialogClearsByMouseAndTheIntervalIsChosenInPlace) {
  // The organizing interval is chosen while recording and organizing are on.
  store.change([](NativeSettingsReading& r) {
    r.canManageMemory = true;
    r.settings = parseJSON(R"({"debug": {"activitySamplingEnabled": true}})");
  });
  store.navigation.settings().select(NativeSettingsPane::recordsPrivacy,
                                     std::string("debug.activityAutoOrganizeIntervalMinutes"));
  ASSERT_TRUE(probed(QStringLiteral("native-organizing-interval-mark")).has_value());
  settle();
  EXPECT_NE(item(QStringLiteral("native-organizing-interval-15")), nullptr);
  const auto thirty = probed(QStringLiteral("native-organizing-interval-30"));
  ASSERT_TRUE(thirty.has_value());
  click(centre(*thirty));
  ASSERT_TRUE(pump([&] { return store.patches.size() == 1; }));
  EXPECT_EQ(JSONValue(store.patches[0]), parseJSON(R"({"debug": {"activityAutoOrganizeIntervalMinutes": 30}})"));

  // Cancel sends nothing; "清空" by mouse sends one clear.
  store.navigation.settings().select(NativeSettingsPane::recordsPrivacy, std::string("remembered"));
  settle();
  const auto clear = probed(QStringLiteral("native-memory-clear"));
  ASSERT_TRUE(clear.has_value());
  click(centre(*clear));
  ASSERT_TRUE(probed(QStringLiteral("native-memory-dialog")).has_value());
  settle();
  const auto cancel = probed(QStringLiteral("native-memory-cancel"));
  ASSERT_TRUE(cancel.has_value());
  click(centre(*cancel));
  EXPECT_TRUE(gone(QStringLiteral("native-memory-dialog")));
  const auto clears = [&] {
    return std::count_if(store.calls.begin(), store.calls.end(),
                         [](const testing::FakeSettingsStore::Call& call) { return call.name == "memory.clear"; });
  };
  executor.advance(std::chrono::milliseconds(50));
  EXPECT_EQ(clears(), 0);
  click(centre(*clear));
  ASSERT_TRUE(probed(QStringLiteral("native-memory-dialog")).has_value());
  settle();
  const auto confirm = probed(QStringLiteral("native-memory-confirm"));
  ASSERT_TRUE(confirm.has_value());
  click(centre(*confirm));
  ASSERT_TRUE(pump([&] { return clears() == 1; }));
  executor.advance(std::chrono::milliseconds(50));
  EXPECT_TRUE(gone(QStringLiteral("native-memory-dialog")));
}

// The devices section of the account pane over the fake store's device
// control, which answers after 100 ms of virtual time.
class DevicesSection : public SettingsWindow {
 protected:
  void SetUp() override {
    store.reading.connected = true;
    store.deviceControl->list = {
        PairedDevice{"phone-12345678", PairedDevice::Platform::ios, "Phone", 1'700'000'000'000, 4'000'000'000'000,
                     false},
        PairedDevice{"mac-0000001", PairedDevice::Platform::macos, "This one", 1'700'000'000'000, 4'000'000'000'000,
                     false}};
    SettingsWindow::SetUp();
    view->model().selectPane(NativeSettingsPane::aiAccount);
    ASSERT_TRUE(probed(QStringLiteral("native-companion-settings")).has_value());
    executor.advance(1s);
    ASSERT_TRUE(probed(QStringLiteral("native-companion-device-phone-12345678")).has_value());
  }
};

TEST_F(DevicesSection, TheDetailsOpenAtTheirButtonAndCloseOnAPressOutside) {
  const auto info = probed(QStringLiteral("native-companion-info-phone-12345678"));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->value(QStringLiteral("width")).toInt(), 44);
  EXPECT_EQ(info->value(QStringLiteral("height")).toInt(), 44);
  click(centre(*info));
  const auto details = probed(QStringLiteral("native-companion-details"));
  ASSERT_TRUE(details.has_value());
  // Just below the button, or just above it where the window has no room
  // below, centred on it.
  const QPoint button = centre(*info);
  const int top = details->value(QStringLiteral("y")).toInt();
  const int bottom = top + details->value(QStringLiteral("height")).toInt();
  const int buttonTop = info->value(QStringLiteral("y")).toInt();
  if (top >= buttonTop) {
    EXPECT_GE(top, buttonTop + 44);
    EXPECT_LE(top, buttonTop + 44 + 40);
  } else {
    EXPECT_LE(bottom, buttonTop);
    EXPECT_GE(bottom, buttonTop - 40);
  }
  EXPECT_NEAR(centre(*details).x(), button.x(), 40);
  EXPECT_TRUE(probed(QStringLiteral("native-companion-details-id"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("12345678");
              }).has_value());
  EXPECT_EQ(view->devices().detailDeviceID(), "phone-12345678");

  const auto title = probed(QStringLiteral("native-settings-pane-title"));
  ASSERT_TRUE(title.has_value());
  click(centre(*title));
  ASSERT_TRUE(pump([&] { return !view->devices().detailDeviceID().has_value(); }));
  EXPECT_TRUE(gone(QStringLiteral("native-companion-details")));
}

TEST_F(DevicesSection, CancellingTheRevocationSendsNothing) {
  const auto revoke = probed(QStringLiteral("native-companion-revoke-phone-12345678"));
  ASSERT_TRUE(revoke.has_value());
  click(centre(*revoke));
  ASSERT_TRUE(probed(QStringLiteral("native-companion-revoke-message"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("Phone\n"));
              }).has_value());
  const auto cancel = probed(QStringLiteral("native-companion-revoke-cancel"));
  ASSERT_TRUE(cancel.has_value());
  click(centre(*cancel));
  ASSERT_TRUE(pump([&] { return !view->devices().revokeSelection().has_value(); }));
  executor.advance(5s);
  EXPECT_TRUE(gone(QStringLiteral("native-companion-revoke-dialog")));
  EXPECT_EQ(store.deviceControl->count("revoke"), 0u);
  EXPECT_FALSE(view->devices().busy());

  // Confirmed, it goes through and the row loses its button.
  click(centre(*revoke));
  const auto confirm = probed(QStringLiteral("native-companion-revoke-confirm"));
  ASSERT_TRUE(confirm.has_value());
  click(centre(*confirm));
  ASSERT_TRUE(pump([&] { return view->devices().busy(); }));
  executor.advance(1s);
  EXPECT_EQ(store.deviceControl->count("revoke phone-12345678"), 1u);
  EXPECT_TRUE(gone(QStringLiteral("native-companion-revoke-phone-12345678")));
}

TEST_F(DevicesSection, TheQRCodeOnScreenReadsAsTheInvitation) {
  const auto add = probed(QStringLiteral("native-companion-add"));
  ASSERT_TRUE(add.has_value());
  click(centre(*add));
  ASSERT_TRUE(pump([&] { return view->devices().pairingPresented(); }));
  // The spinner turns while the challenge is made, so the probe, which
  // writes when frames settle, waits for it to end: read the scene itself.
  ASSERT_TRUE(pump([&] {
    QQuickItem* progress = named(view->quickWindow()->contentItem(), QStringLiteral("native-companion-pairing-progress"));
    return progress && progress->isVisible();
  }));
  executor.advance(100ms);
  ASSERT_TRUE(probed(QStringLiteral("native-companion-qr")).has_value());
  settle();
  ASSERT_TRUE(view->devices().invitation().has_value());

  char path[] = "/tmp/kw-pairing-qr-XXXXXX.png";
  const int fd = ::mkstemps(path, 4);
  ::close(fd);
  ASSERT_TRUE(view->grabFramebuffer().save(QString::fromLatin1(path), "PNG"));
  QProcess zbar;
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QString::fromLatin1(path)});
  pump([&] { return zbar.state() == QProcess::NotRunning; }, 20000);
  ::unlink(path);
  EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed().toStdString(), *view->devices().invitation());

  // Escape is "Done": the polls stop.
  key("Escape");
  ASSERT_TRUE(pump([&] { return !view->devices().pairingPresented(); }));
  const std::size_t polled = store.deviceControl->count("status");
  executor.advance(30s);
  EXPECT_EQ(store.deviceControl->count("status"), polled);
}

TEST_F(SettingsWindow, ComingBackFromAnotherProgramReadsThePermissionsAndTheCaptureHealthAgain) {
  store.answers["permissions.get"] = [](const JSONValue::Object&) {
    return parseJSON(R"({"items": {"screen": {"granted": true}, "microphone": {"granted": false}}})");
  };
  store.answers["device.capture.health"] = [](const JSONValue::Object&) {
    return parseJSON(R"({"status": "blocked", "failureKind": "system_ocr_timeout", "lastSuccessAt": null})");
  };
  store.change([](NativeSettingsReading& r) { r.settings = parseJSON(R"({"uiLanguage": "zh-CN"})"); });
  store.navigation.settings().select(NativeSettingsPane::general, std::nullopt);
  ASSERT_TRUE(probed(QStringLiteral("native-settings-general")).has_value());
  ASSERT_TRUE(pump([&] {
    executor.advance(10ms);
    return count("device.capture.health") == 1;
  }));
  EXPECT_TRUE(probed(QStringLiteral("native-permission-status-screen"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("已允许");
              }).has_value()) << seen();
  EXPECT_TRUE(probed(QStringLiteral("native-permission-open-microphone")).has_value());
  EXPECT_TRUE(gone(QStringLiteral("native-permission-open-screen")));
  const int permissions = count("permissions.get");
  const int health = count("device.capture.health");

  // Another program's window takes the focus, then the settings window
  // has it again.
  kwtest::TestWindow other(display.server().display(), {700, 100, 300, 200});
  ASSERT_TRUE(display.server().x().waitUntilViewable(other.id(), 10000));
  xdotool({QStringLiteral("windowactivate"), QString::number(other.id())});
  ASSERT_TRUE(pump([&] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
  xdotool({QStringLiteral("windowactivate"), QString::number(window->winId())});
  ASSERT_TRUE(pump([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
  ASSERT_TRUE(pump([&] {
    executor.advance(10ms);
    return count("device.capture.health") > health;
  }));
  EXPECT_GT(count("permissions.get"), permissions + 1) << "activation and the focus window each read again";
  EXPECT_TRUE(probed(QStringLiteral("native-capture-failure"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() ==
                       QStringLiteral("系统文字识别未在时限内完成，本次未记录，请稍后重试。");
              }).has_value());
  EXPECT_TRUE(gone(QStringLiteral("native-capture-last-success")));

  // "Open" on a missing permission brings up the guide for its kind.
  std::vector<QString> guides;
  view->settings().onOpenPermissionGuide = [&](const QString& kind) { guides.push_back(kind); };
  store.navigation.settings().select(NativeSettingsPane::general, "microphone");
  ASSERT_TRUE(pump([&] {
    executor.advance(100ms);
    return centred(QStringLiteral("microphone")) && !scrolling();
  }));
  settle();
  const auto open = probed(QStringLiteral("native-permission-open-microphone"));
  ASSERT_TRUE(open.has_value()) << seen();
  click(centre(*open));
  ASSERT_TRUE(pump([&] { return !guides.empty(); }));
  EXPECT_EQ(guides, std::vector<QString>{QStringLiteral("microphone")});
}

TEST_F(SettingsWindow, FiveClicksOnTheVersionShowTheDeveloperSectionAndTheLockHidesIt) {
  store.answers["app.info"] = [](const JSONValue::Object&) {
    return parseJSON(R"({"version": "1.2.0", "buildNumber": "45"})");
  };
  store.change([](NativeSettingsReading& r) { r.settings = parseJSON(R"({"uiLanguage": "zh-CN"})"); });
  store.navigation.settings().select(NativeSettingsPane::about, std::nullopt);
  ASSERT_TRUE(pump([&] {
    executor.advance(10ms);
    return count("app.info") == 1;
  }));
  const auto build = probed(QStringLiteral("native-about-build"), [](const QJsonObject& item) {
    return item.value(QStringLiteral("text")).toString() == QStringLiteral("版本 1.2.0（45）");
  });
  ASSERT_TRUE(build.has_value()) << seen();
  EXPECT_TRUE(gone(QStringLiteral("native-about-check"))) << "no updater without the maker's integration";
  for (int i = 0; i < 4; ++i) click(centre(*build));
  settle();
  EXPECT_TRUE(gone(QStringLiteral("native-settings-developer")));
  click(centre(*build));
  const auto lock = probed(QStringLiteral("native-developer-lock"));
  ASSERT_TRUE(lock.has_value());
  EXPECT_TRUE(probed(QStringLiteral("native-settings-developer")).has_value());
  EXPECT_EQ(defaults->boolean("KelwickDeveloperTools"), true);
  click(centre(*lock));
  EXPECT_TRUE(pump([&] { return !defaults->boolean("KelwickDeveloperTools").has_value(); }));
  EXPECT_TRUE(gone(QStringLiteral("native-developer-lock")));
  EXPECT_TRUE(gone(QStringLiteral("native-settings-developer")));
}

// The provider connection sheet: the key field draws the same whatever
// key it holds; Return asks, Return again saves; while saving, Escape does
// not close the sheet.
TEST_F(SettingsWindow, TheConnectionSheetMasksTheKeyAndKeepsItselfUpWhileSaving) {
  store.change([](NativeSettingsReading& r) {
    r.settings = parseJSON(R"({"uiLanguage": "zh-CN", "aiProvider": "openai", "aiModel": "gpt-4o-mini",
        "modelConfigurationEditable": true})");
    r.backendEndpoint = "https://kelwick.home.example/api";
  });
  store.commandDelay = std::chrono::hours(1);
  // A search hit on the model lands on its row.
  store.navigation.settings().select(NativeSettingsPane::aiAccount, "aiModel");
  ASSERT_TRUE(pump([&] { return highlighted(QStringLiteral("aiModel")); })) << seen();
  EXPECT_TRUE(probed(QStringLiteral("native-ai-model"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("gpt-4o-mini");
              }).has_value());
  const auto edit = probed(QStringLiteral("native-ai-edit-connection"));
  ASSERT_TRUE(edit.has_value()) << seen();
  click(centre(*edit));
  const auto field = probed(QStringLiteral("native-model-connection-key"));
  ASSERT_TRUE(field.has_value()) << seen();
  EXPECT_FALSE(field->contains(QStringLiteral("text"))) << "the probe reads no key";
  click(centre(*field));
  const auto drawn = [&](const char* typed) {
    key("ctrl+a");
    xdotool({QStringLiteral("type"), QString::fromLatin1(typed)});
    settle();
    QQuickItem* holder = item(QStringLiteral("native-model-connection-key"));
    const QRectF area = holder->mapRectToScene(QRectF(0, 0, holder->width(), holder->height()));
    const qreal scale = view->quickWindow()->effectiveDevicePixelRatio();
    return view->grabFramebuffer().copy(QRectF(area.topLeft() * scale, area.size() * scale).toRect());
  };
  const QImage narrow = drawn("iiiiiiii");
  const QImage wide = drawn("WWWWWWWW");
  EXPECT_FALSE(narrow.isNull());
  EXPECT_EQ(narrow, wide) << "the field shows what was typed";

  key("Return");
  ASSERT_TRUE(probed(QStringLiteral("native-model-connection-confirmation")).has_value()) << seen();
  const auto message = probed(QStringLiteral("native-model-connection-destination"));
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->value(QStringLiteral("text")).toString().toStdString(),
            "密钥会保存在 kelwick.home.example 上。只在你信任它时继续。");
  EXPECT_EQ(count("provider.configure"), 0) << "nothing is sent before the confirmation";
  key("Return");
  ASSERT_TRUE(pump([&] { return count("provider.configure") == 1; })) << seen();
  EXPECT_EQ(store.calls.back().params.text("apiKey", ""), "WWWWWWWW");
  ASSERT_TRUE(probed(QStringLiteral("native-model-connection-save"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString() == QStringLiteral("正在保存…");
              }).has_value());
  key("Escape");
  settle();
  EXPECT_EQ(view->model().sheet(), NativeSettingsSheet::credentials) << "Escape closed a saving sheet";
  executor.advance(std::chrono::hours(2));
  ASSERT_TRUE(pump([&] { return !view->model().sheet().has_value(); }));
  EXPECT_TRUE(gone(QStringLiteral("native-model-connection")));
}

// A failed save leaves the sheet up with the store's message and the key
// kept; the support id is copied as it is.
TEST_F(SettingsWindow, AFailedSaveKeepsTheSheetAndTheSupportIDIsCopiedAsItIs) {
  store.change([](NativeSettingsReading& r) {
    r.settings = parseJSON(R"({"uiLanguage": "zh-CN", "aiProvider": "openai", "modelConfigurationEditable": true})");
    r.hasOfficial = true;
    r.snapshot = parseJSON(R"({"cloud": {"session": "signedIn", "email": "ada@example.com", "userId": "usr_8f2c41d0"}})");
  });
  for (int i = 0; i < 5; ++i) view->model().developerTap();
  store.navigation.settings().select(NativeSettingsPane::aiAccount, std::nullopt);
  const auto copy = probed(QStringLiteral("native-account-copy-support-id"));
  ASSERT_TRUE(copy.has_value()) << seen();
  QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
  click(centre(*copy));
  ASSERT_TRUE(pump([] { return QGuiApplication::clipboard()->text() == QStringLiteral("usr_8f2c41d0"); }))
      << QGuiApplication::clipboard()->text().toStdString();

  // The hosted build has no editing rows: the sheet opens by request.
  store.failing["provider.configure"] = "模型配置无效。";
  view->model().openCredentials(JSONValue::object({{"settings", store.reading.settings}, {"source", "local"}}));
  settle();
  // The sheet may still be settling when the first press lands.
  std::optional<QJsonObject> proceed;
  for (int press = 0; press < 3 && !proceed; ++press) {
    const auto save = probed(QStringLiteral("native-model-connection-save"),
                             [](const QJsonObject& item) { return item.value(QStringLiteral("enabled")).toBool(); });
    ASSERT_TRUE(save.has_value()) << seen();
    click(centre(*save));
    proceed = probed(QStringLiteral("native-model-connection-continue"), {}, 3000);
  }
  ASSERT_TRUE(proceed.has_value()) << seen();
  click(centre(*proceed));
  executor.advance(100ms);
  const auto error = probed(QStringLiteral("native-model-connection-error"));
  ASSERT_TRUE(error.has_value()) << seen();
  EXPECT_EQ(error->value(QStringLiteral("text")).toString().toStdString(), "模型配置无效。");
  EXPECT_EQ(view->model().sheet(), NativeSettingsSheet::credentials);
  EXPECT_EQ(store.errorStages, std::vector<std::string>{"perform.provider.configure"});
}

// The webhook sheet's token field is masked, its typed value reaches only
// the save patch, and a successful save empties the field; while the save
// runs neither Close nor Escape closes the sheet.
TEST_F(SettingsWindow, TheWebhookSheetMasksTheTokenAndEmptiesItOnceSaved) {
  window->resize(780, 700);
  store.change([](NativeSettingsReading& r) {
    r.connected = true;
    r.eventPushAvailable = true;
    r.settings = parseJSON(R"({"uiLanguage": "zh-CN",
        "agentObservationWebhook": {"url": "https://hooks.example.com/in", "hasBearerToken": false}})");
  });
  view->model().openSheet(NativeSettingsSheet::webhook);
  ASSERT_TRUE(probed(QStringLiteral("native-webhook-token")).has_value()) << UiProbe::snapshot().toStdString();
  const auto token = inSheet(QStringLiteral("native-webhook-token"), QStringLiteral("native-webhook-sheet"));
  ASSERT_TRUE(token.has_value()) << UiProbe::snapshot().toStdString();
  click(centre(*token));
  xdotool({QStringLiteral("type"), QStringLiteral("s3cr3t-t0ken")});
  const auto save = probed(QStringLiteral("native-webhook-save"), [](const QJsonObject& item) {
    return item.value(QStringLiteral("enabled")).toBool(false);
  });
  ASSERT_TRUE(save.has_value()) << UiProbe::snapshot().toStdString();
  EXPECT_FALSE(UiProbe::snapshot().contains("s3cr3t-t0ken"));

  store.patchDelay = std::chrono::milliseconds(500);
  click(centre(*save));
  ASSERT_TRUE(pump([&] { return view->model().sheetBusy(); }));
  const auto close = probed(QStringLiteral("native-webhook-close"));
  ASSERT_TRUE(close.has_value());
  click(centre(*close));
  key("Escape");
  settle();
  EXPECT_EQ(view->model().sheet(), NativeSettingsSheet::webhook);
  executor.advance(std::chrono::milliseconds(600));
  ASSERT_EQ(store.patches.size(), 1u);
  EXPECT_EQ(store.patches[0].at("agentObservationWebhook").text("bearerToken", ""), "s3cr3t-t0ken");
  EXPECT_TRUE(probed(QStringLiteral("native-webhook-saved")).has_value()) << UiProbe::snapshot().toStdString();
  EXPECT_TRUE(probed(QStringLiteral("native-webhook-token"), [](const QJsonObject& item) {
                return item.value(QStringLiteral("text")).toString().isEmpty();
              }).has_value());
  click(centre(*close));
  EXPECT_TRUE(pump([&] { return !view->model().sheet().has_value(); }));
}

// --- The records and privacy pane ---

TEST_F(SettingsWindow, TheOnboardingRowLeadsBackAndRecordingWaitsForIt) {
  store.change([](NativeSettingsReading& r) { r.settings = parseJSON(R"({"uiLanguage": "zh-CN"})"); });
  store.navigation.settings().select(NativeSettingsPane::recordsPrivacy, std::nullopt);
  const auto complete = probed(QStringLiteral("native-settings-complete-onboarding"));
  ASSERT_TRUE(complete.has_value()) << seen();
  click(centre(*complete));
  ASSERT_TRUE(pump([&] { return store.navigation.onboardingRequest().get() == 1; }));

  const auto recording = probed(QStringLiteral("native-settings-switch-debug.activitySamplingEnabled"));
  ASSERT_TRUE(recording.has_value());
  click(centre(*recording));
  ASSERT_TRUE(pump([&] { return store.navigation.onboardingRequest().get() == 2; }));
  executor.advance(50ms);
  EXPECT_TRUE(store.patches.empty());
}

TEST_F(SettingsWindow, AFooterSpansItsSectionAndWrapsAtTheLeadingEdge) {
  QQuickWidget narrow;
  prepareSettingsEngine(*narrow.engine());
  narrow.setResizeMode(QQuickWidget::SizeRootObjectToView);
  QTemporaryDir folder;
  QFile source(folder.filePath(QStringLiteral("Footers.qml")));
  ASSERT_TRUE(source.open(QIODevice::WriteOnly));
  source.write(R"(
import QtQuick
import QtQuick.Layouts
import Kelwick.Settings
ColumnLayout {
    width: 300
    spacing: 0
    SettingsFooter { objectName: "long"; text: "Recording also includes the name and window title of the app in front, cleaned on this computer before upload." }
    SettingsFooter { objectName: "short"; text: "Short." }
    SettingsFooter { objectName: "action"; text: "Approve it."; actionText: "Open" }
}
)");
  source.close();
  narrow.setSource(QUrl::fromLocalFile(source.fileName()));
  narrow.resize(300, 400);
  narrow.show();
  ASSERT_EQ(narrow.status(), QQuickWidget::Ready);
  settle();
  for (const char* name : {"long-text", "short-text", "action-text"}) {
    auto* text = narrow.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    ASSERT_NE(text, nullptr) << name;
    const QPointF origin = text->mapToItem(narrow.rootObject(), QPointF(0, 0));
    EXPECT_EQ(origin.x(), 10) << name << ": 10 points in from the leading edge";
    EXPECT_EQ(text->property("horizontalAlignment").toInt(), Qt::AlignLeft) << name;
    if (std::string_view(name) != "action-text") {
      EXPECT_EQ(text->width(), 280) << name << ": the full width";
    }
  }
  auto* longText = narrow.rootObject()->findChild<QQuickItem*>(QStringLiteral("long-text"));
  EXPECT_GT(longText->property("lineCount").toInt(), 1);
  // The action sits at the trailing edge, 10 points in.
  auto* action = narrow.rootObject()->findChild<QQuickItem*>(QStringLiteral("action"));
  ASSERT_NE(action, nullptr);
  QQuickItem* button = nullptr;
  for (QQuickItem* item : action->findChildren<QQuickItem*>()) {
    if (item->property("text").toString() == QStringLiteral("Open") && item->property("size").isValid()) button = item;
  }
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->mapToItem(narrow.rootObject(), QPointF(button->width(), 0)).x(), 290);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The sharing and capabilities sheets, opened from the rows that open them,
// hold the first run's card and page over fake stores of their own; the
// page navigates with the window's own navigation.
TEST_F(SettingsWindow, TheSharingAndCapabilitiesSheetsHoldTheCardAndThePage) {
  store.change([](NativeSettingsReading& r) { r.settings = parseJSON(R"({"uiLanguage": "zh-CN"})"); });
  testing::FakeGuideSheetStores sheets;
  sheets.external = &store.navigation;
  sheets.reading.consent = ModelSharingConsent{"g", 3, false};
  installGuideSheets(*view, sheets, sheets, executor);
  const auto press = [&](const char* name) {
    settle();
    const auto found = probed(QString::fromLatin1(name));
    ASSERT_TRUE(found.has_value()) << name << "\n" << seen();
    click(centre(*found));
  };
  const auto text = [&](const char* name, const char* wanted) {
    return probed(QString::fromLatin1(name), [&](const QJsonObject& item) {
             return item.value(QStringLiteral("text")).toString() == QString::fromUtf8(wanted);
           }).has_value();
  };

  // The records pane's "Manage…" opens the card, under no title of the
  // host's; agreeing sends true under the record's revision.
  store.navigation.settings().select(NativeSettingsPane::recordsPrivacy, "sharing");
  ASSERT_TRUE(pump([&] {
    executor.advance(100ms);
    return centred(QStringLiteral("sharing")) && !scrolling();
  }));
  ASSERT_NO_FATAL_FAILURE(press("native-settings-sharing-manage"));
  ASSERT_TRUE(probed(QStringLiteral("native-settings-sheet-sharing")).has_value()) << seen();
  ASSERT_TRUE(text("native-ai-sharing-state", "未允许")) << seen();
  EXPECT_TRUE(gone(QStringLiteral("native-settings-sheet-title")));
  ASSERT_TRUE(text("native-ai-sharing-consent", "同意向所选 AI 服务分享"));
  ASSERT_NO_FATAL_FAILURE(press("native-ai-sharing-consent"));
  ASSERT_TRUE(pump([&] {
    executor.advance(50ms);
    return sheets.log.size() == 2;
  }));
  EXPECT_EQ(sheets.log, (std::vector<std::string>{"refresh onboarding", "consent true at revision 3"}));
  executor.advance(200ms);
  EXPECT_TRUE(text("native-ai-sharing-state", "已允许")) << seen();
  ASSERT_NO_FATAL_FAILURE(press("native-settings-sheet-close"));
  ASSERT_TRUE(pump([&] { return !view->model().sheet().has_value(); }));

  // The character pane's row opens the page; a detail chosen there goes
  // with the sheet, and the next opening starts on the list.
  view->model().selectPane(NativeSettingsPane::brannock);
  ASSERT_NO_FATAL_FAILURE(press("native-settings-optional-capabilities"));
  ASSERT_TRUE(probed(QStringLiteral("native-settings-sheet-capabilities")).has_value());
  EXPECT_TRUE(gone(QStringLiteral("native-settings-sheet-title")));
  ASSERT_NO_FATAL_FAILURE(press("native-capability-details-reminders"));
  ASSERT_TRUE(probed(QStringLiteral("native-capability-back")).has_value()) << seen();
  ASSERT_NO_FATAL_FAILURE(press("native-settings-sheet-close"));
  ASSERT_TRUE(pump([&] { return !view->model().sheet().has_value(); }));
  ASSERT_NO_FATAL_FAILURE(press("native-settings-optional-capabilities"));
  ASSERT_TRUE(probed(QStringLiteral("native-capability-calendar")).has_value()) << seen();
  EXPECT_TRUE(gone(QStringLiteral("native-capability-back")));

  // The calendar leads out of the sheet to its row in the records pane.
  const int openedBefore = opened;
  ASSERT_NO_FATAL_FAILURE(press("native-capability-calendar"));
  ASSERT_TRUE(pump([&] { return !view->model().sheet().has_value(); }));
  EXPECT_EQ(view->model().selectedPane(), NativeSettingsPane::recordsPrivacy);
  EXPECT_TRUE(text("native-settings-focus-row", "calendar")) << seen();
  EXPECT_EQ(opened, openedBefore + 1);
  EXPECT_TRUE(gone(QStringLiteral("native-settings-sheet-capabilities")));

  // The window goes before the stores it reads.
  view = nullptr;
  window.reset();
}

}  // namespace
}  // namespace kw
