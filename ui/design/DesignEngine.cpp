#include "ui/design/DesignEngine.h"

#include <QQmlEngine>

// Written by the build from the module's types.
void qml_register_types_Kelwick_Design();

namespace kw {

void prepareDesignEngine(QQmlEngine& engine) {
  // The module lives in a static library: nothing loads it as a plugin, so
  // its registration is called here, which also keeps the linker from
  // dropping it.
  static const bool registered = [] {
    qml_register_types_Kelwick_Design();
    return true;
  }();
  (void)registered;
  engine.addImportPath(QStringLiteral("qrc:/"));
}

}  // namespace kw
