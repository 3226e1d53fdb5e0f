#include "ui/firstrun/FirstRunEngine.h"

#include <QQmlEngine>

#include "ui/firstrun/NativeFirstRunSpriteProvider.h"

// Written by the build from the module's types.
void qml_register_types_Kelwick_FirstRun();

namespace kw {

void prepareFirstRunEngine(QQmlEngine& engine) {
  // The module lives in a static library: its registration is called here,
  // which also keeps the linker from dropping it.
  static const bool registered = [] {
    qml_register_types_Kelwick_FirstRun();
    return true;
  }();
  (void)registered;
  if (engine.imageProvider(QStringLiteral("firstrun")) == nullptr) {
    engine.addImageProvider(QStringLiteral("firstrun"), new NativeFirstRunSpriteProvider);
  }
}

}  // namespace kw
