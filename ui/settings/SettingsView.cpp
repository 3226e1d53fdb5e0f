#include "ui/settings/SettingsView.h"

#include <QQmlContext>
#include <QQmlEngine>

#include "ui/design/DesignEngine.h"
#include "ui/design/DesignObjects.h"
#include "ui/design/UiProbe.h"
#include "ui/settings/SettingsObjects.h"

// Written by the build from the module's types.
void qml_register_types_Kelwick_Settings();

namespace kw {

void prepareSettingsEngine(QQmlEngine& engine) {
  prepareDesignEngine(engine);
  // The module lives in a static library: its registration is called here,
  // which also keeps the linker from dropping it.
  static const bool registered = [] {
    qml_register_types_Kelwick_Settings();
    return true;
  }();
  (void)registered;
}

SettingsView::SettingsView(NativeSettingsNavigation& navigation, QWidget* parent)
    : QQuickWidget(parent), root_(std::make_unique<QmlSettingsRoot>(navigation)) {
  prepareSettingsEngine(*engine());
  setResizeMode(QQuickWidget::SizeRootObjectToView);
  setClearColor(QmlBrannockTheme::color(QStringLiteral("paper")));
  rootContext()->setContextProperty(QStringLiteral("settingsRoot"), root_.get());
  setSource(QUrl(QStringLiteral("qrc:/Kelwick/Settings/NativeSettingsRoot.qml")));
  UiProbe::watch(*this);
}

SettingsView::~SettingsView() {
  // The QML binds to the root object: the scene goes first.
  setSource(QUrl());
}

}  // namespace kw
