#include "ui/chat/ChatEngine.h"

#include <QQmlEngine>

#include "ui/chat/ChatImageProvider.h"

// Written by the build from the module's types.
void qml_register_types_Kelwick_Chat();

namespace kw {

void prepareChatEngine(QQmlEngine& engine) {
  // The module lives in a static library: its registration is called here,
  // which also keeps the linker from dropping it.
  static const bool registered = [] {
    qml_register_types_Kelwick_Chat();
    return true;
  }();
  (void)registered;
  if (engine.imageProvider(QStringLiteral("chat")) == nullptr) {
    engine.addImageProvider(QStringLiteral("chat"), new ChatImageProvider);
  }
}

}  // namespace kw
