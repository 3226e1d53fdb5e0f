#include "ui/devtools/DevToolsEngine.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>

#include "ui/design/DesignEngine.h"
#include "ui/devtools/DevToolsObjects.h"

// Written by the build from the module's types.
void qml_register_types_Kelwick_DevTools();

namespace kw {

void prepareDevToolsEngine(QQmlEngine& engine) {
  prepareDesignEngine(engine);
  // The module lives in a static library: its registration is called here,
  // which also keeps the linker from dropping it.
  static const bool registered = [] {
    qml_register_types_Kelwick_DevTools();
    return true;
  }();
  (void)registered;
}

void installDeveloperTools(QQuickWidget& view, NativeDeveloperStore& store, Executor& main) {
  prepareDevToolsEngine(*view.engine());
  auto* tools = new QmlDeveloperTools(store, main, &view);
  view.rootContext()->setContextProperty(QStringLiteral("developerTools"), tools);
}

}  // namespace kw
