#include "ui/settings/SettingsView.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <utility>

#include "app/settings/NativeCompanionDevicesModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "support/localization/NativeLanguage.h"
#include "ui/design/DesignEngine.h"
#include "ui/design/DesignObjects.h"
#include "ui/design/UiProbe.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/SignInObjects.h"
#include "ui/settings/CompanionDevicesObjects.h"
#include "ui/settings/SettingsObjects.h"

// Written by the build from the module's types.
void qml_register_types_Kelwick_Settings();

namespace kw {

void prepareSettingsEngine(QQmlEngine& engine) {
  prepareDesignEngine(engine);
  // The account section holds the first run's sign-in card.
  prepareFirstRunEngine(engine);
  // The module lives in a static library: its registration is called here,
  // which also keeps the linker from dropping it.
  static const bool registered = [] {
    qml_register_types_Kelwick_Settings();
    return true;
  }();
  (void)registered;
}

SettingsView::SettingsView(NativeSettingsStore& store, Executor& main,
                           std::shared_ptr<NativeUserDefaults> developerDefaults, QWidget* parent)
    : QQuickWidget(parent) {
  NativeSettingsViewModel::Options options;
  options.developerDefaults = std::move(developerDefaults);
  options.applyLanguage = [](std::string_view language) { NativeLanguage::shared().apply(language); };
  model_ = std::make_unique<NativeSettingsViewModel>(store, main, std::move(options));
  settings_ = std::make_unique<QmlSettingsModel>(*model_);
  devices_ = std::make_unique<NativeCompanionDevicesModel>(store, main);
  prepareSettingsEngine(*engine());
  // The engine owns the provider and outlives the adapter.
  auto* qrImages = new PairingQRImageProvider();
  engine()->addImageProvider(QStringLiteral("kelwick-pairing"), qrImages);
  companionDevices_ = std::make_unique<QmlCompanionDevices>(*devices_, qrImages);
  rootContext()->setContextProperty(QStringLiteral("companionDevices"), companionDevices_.get());
  // The devices page reloads whenever the application comes to the front.
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, companionDevices_.get(),
                   [devices = devices_.get()](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) devices->applicationBecameActive();
                   });
  setResizeMode(QQuickWidget::SizeRootObjectToView);
  setClearColor(QmlBrannockTheme::color(QStringLiteral("paper")));
  rootContext()->setContextProperty(QStringLiteral("settings"), settings_.get());
  rootContext()->setContextProperty(QStringLiteral("officialSignIn"), nullptr);
  setSource(QUrl(QStringLiteral("qrc:/Kelwick/Settings/NativeSettingsRoot.qml")));
  UiProbe::watch(*this);
}

SettingsView::~SettingsView() {
  // The QML binds to the adapter, which hears the model: the scene goes
  // first, then the adapter, then the model.
  setSource(QUrl());
  officialSignIn_.reset();
  companionDevices_.reset();
  devices_.reset();
  settings_.reset();
  model_.reset();
}

void SettingsView::offerOfficialSignIn(NativeConnectionStore& store, Executor& main) {
  officialSignIn_ = std::make_unique<NativeOfficialSignInState>(store, main, false);
  rootContext()->setContextProperty(QStringLiteral("officialSignIn"), officialSignIn_.get());
}

void SettingsView::showEvent(QShowEvent* event) {
  QQuickWidget::showEvent(event);
  model_->setShown(true);
}

void SettingsView::hideEvent(QHideEvent* event) {
  QQuickWidget::hideEvent(event);
  model_->setShown(false);
}

}  // namespace kw
