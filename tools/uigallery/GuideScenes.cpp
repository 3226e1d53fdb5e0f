#include "tools/uigallery/GuideScenes.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QUrl>
#include <chrono>
#include <set>

#include "app/firstrun/NativeAISharingConsentModel.h"
#include "app/firstrun/NativeOptionalCapabilitiesModel.h"
#include "app/firstrun/NativePermissionRecoveryModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/documents/ClientData.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/testing/FakeFirstRunStore.h"
#include "ui/design/DesignEngine.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/GuideObjects.h"
#include "ui/settings/SettingsGuideSheets.h"
#include "ui/settings/SettingsView.h"

namespace kw {
namespace {

struct GuideStore final : NativePermissionGuideStore {
  testing::FakeFirstRunStore fake;
  NativePageCommands& pageCommands() override { return fake; }
  JSONValue guideSettings() const override { return JSONValue(JSONValue::Object{}); }
};

// The demo's model configuration: a main provider and one route of its own.
JSONValue demoSettings() {
  return parseJSON(R"({"aiProvider": "openai", "aiModel": "gpt-4.1-mini",
    "modelRouting": {"chat": {"enabled": true, "provider": "deepseek", "model": "deepseek-chat"}},
    "musicListeningEnabled": true,
    "externalAgentActivity": {"enabled": true, "permissionSyncPending": false}})");
}

struct SharingStore final : NativeAISharingConsentStore {
  NativeAISharingReading reading;
  WillChangeSignal willChange;
  NativeAISharingReading aiSharingReading() const override { return reading; }
  ObserverSubscription onAISharingWillChange(std::function<void()> observer) override {
    return willChange.subscribe(std::move(observer));
  }
  Task<void> setModelSharingConsent(bool) override { co_return; }
  Task<void> refreshOnboarding() override { co_return; }
};

struct CapabilitiesStore final : NativeCapabilitiesStore {
  NativeWorkbenchNavigation navigation;
  WillChangeSignal willChange;
  std::vector<OptionalCapability> optionalCapabilities() const override {
    return ClientData::optionalCapabilities().available("macos", {"music.listening", "user-schedule.eventkit"});
  }
  JSONValue capabilitySettings() const override { return demoSettings(); }
  bool calendarImportEnabled() const override { return false; }
  ObserverSubscription onCapabilitiesWillChange(std::function<void()> observer) override {
    return willChange.subscribe(std::move(observer));
  }
  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }
};

// The two stores behind a settings window's sheets, kept by the window and
// dropped after what it made over them.
struct WindowSheetStores final : QObject {
  SharingStore sharing;
  CapabilitiesStore capabilities;
};

// Gives the settings window of `model` its sharing and capabilities sheets
// over stores in the demo's state, then opens `sheet`.
void openGuideSheet(NativeSettingsViewModel& model, ManualExecutor& executor, NativeSettingsSheet sheet,
                    const std::string& detail) {
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* view = dynamic_cast<SettingsView*>(widget);
    if (view == nullptr || &view->model() != &model) continue;
    auto* stores = new WindowSheetStores();
    stores->sharing.reading.consent = ModelSharingConsent{"g", 4, false};
    stores->sharing.reading.settings = demoSettings();
    QmlSettingsGuideSheets& sheets = installGuideSheets(*view, stores->sharing, stores->capabilities, executor);
    stores->setParent(view);
    model.openSheet(sheet);
    if (!detail.empty()) sheets.capabilitiesState().showDetail(QString::fromStdString(detail));
    return;
  }
}

}  // namespace

std::vector<SettingsGalleryScene> guideSheetSettingsGalleryScenes() {
  using Store = testing::FakeSettingsStore;
  const auto opening = [](NativeSettingsSheet sheet, std::string detail = {}) {
    return [sheet, detail](Store&, NativeSettingsViewModel& model, ManualExecutor& executor) {
      openGuideSheet(model, executor, sheet, detail);
    };
  };
  return {
      {"sheet-sharing", 780, 600, nullptr, opening(NativeSettingsSheet::sharing)},
      {"sheet-capabilities", 780, 600, nullptr, opening(NativeSettingsSheet::capabilities)},
      {"sheet-capabilities-calendar", 780, 600, nullptr, opening(NativeSettingsSheet::capabilities, "calendar")},
  };
}

const std::vector<GuideGalleryScene>& guideGalleryScenes() {
  static const std::vector<GuideGalleryScene> scenes = [] {
    std::vector<GuideGalleryScene> all;
    for (const char* kind : {"screen", "microphone", "accessibility"}) {
      for (const char* state : {"checking", "not-allowed", "verified"}) {
        all.push_back({std::string("guide-") + kind + "-" + state, kind, state});
      }
    }
    return all;
  }();
  return scenes;
}

bool renderGuideScene(const GuideGalleryScene& scene, const std::string& language, const std::filesystem::path& output,
                      const GalleryPictureHooks& hooks) {
  NativeLanguage::shared().apply(language);
  GuideStore store;
  const bool granted = scene.state == "verified";
  store.fake.answers["permissions.get"] = JSONValue::object(
      {{"items", JSONValue::object({{scene.kind, JSONValue::object({{"granted", JSONValue(granted)},
                                                                    {"canPrompt", JSONValue(!granted)}})}})}});
  store.fake.answers["permissions.probe"] = parseJSON(R"({"ok":true})");
  ManualExecutor executor;
  const NativePermissionGuideKind kind = *NativePermissionGuideKinds::fromRawValue(scene.kind);
  NativePermissionRecoveryState guide(store, executor, kind, false, [] {});
  QQuickWidget view;
  prepareDesignEngine(*view.engine());
  prepareFirstRunEngine(*view.engine());
  view.rootContext()->setContextProperty(QStringLiteral("guide"), &guide);
  if (!hooks.load(view, QUrl(QStringLiteral("qrc:/Kelwick/FirstRun/NativePermissionRecoveryView.qml")))) return false;
  view.show();
  // The first check starts as the guide comes on screen; the scene stops
  // it where it shows what the scene is about.
  executor.runUntilIdle();
  if (scene.state != "checking") executor.advance(std::chrono::seconds(1));
  return hooks.write(view, executor, output / (scene.name + "-" + language + ".png"));
}

const std::vector<SheetGalleryScene>& sheetGalleryScenes() {
  static const std::vector<SheetGalleryScene> scenes = {
      {"sharing-absent", "sharing", "absent", true, ""},
      {"sharing-disabled", "sharing", "disabled", true, ""},
      {"sharing-enabled", "sharing", "enabled", true, ""},
      {"sharing-disabled-hosted", "sharing", "disabled", false, ""},
      {"sharing-enabled-hosted", "sharing", "enabled", false, ""},
      {"capabilities-list", "capabilities", "", true, ""},
      {"capabilities-calendar", "capabilities", "", true, "calendar"},
  };
  return scenes;
}

bool renderSheetScene(const SheetGalleryScene& scene, const std::string& language, const std::filesystem::path& output,
                      const GalleryPictureHooks& hooks) {
  NativeLanguage::shared().apply(language);
  ManualExecutor executor;
  SharingStore sharingStore;
  if (scene.consent != "absent") sharingStore.reading.consent = ModelSharingConsent{"g", 4, scene.consent == "enabled"};
  sharingStore.reading.hasOfficial = !scene.routes;
  sharingStore.reading.settings = demoSettings();
  CapabilitiesStore capabilitiesStore;
  NativeAISharingConsentState sharing(sharingStore, executor);
  NativeOptionalCapabilitiesState capabilities(capabilitiesStore, executor, [] {});
  if (!scene.detail.empty()) capabilities.showDetail(QString::fromStdString(scene.detail));
  QQuickWidget view;
  prepareDesignEngine(*view.engine());
  prepareFirstRunEngine(*view.engine());
  view.rootContext()->setContextProperty(QStringLiteral("gallerySharing"), &sharing);
  view.rootContext()->setContextProperty(QStringLiteral("galleryCapabilities"), &capabilities);
  view.rootContext()->setContextProperty(QStringLiteral("gallerySheet"), QString::fromStdString(scene.sheet));
  if (!hooks.load(view, QUrl(QStringLiteral("qrc:/gallery/FirstRunSheets.qml")))) return false;
  view.show();
  return hooks.write(view, executor, output / (scene.name + "-" + language + ".png"));
}

}  // namespace kw
