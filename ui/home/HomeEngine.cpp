#include "ui/home/HomeEngine.h"

#include "ui/chat/ChatEngine.h"

// Written by the build from the module's types.
void qml_register_types_Kelwick_Home();

namespace kw {

void prepareHomeEngine(QQmlEngine& engine) {
  prepareChatEngine(engine);
  // The module lives in a static library: its registration is called here,
  // which also keeps the linker from dropping it.
  static const bool registered = [] {
    qml_register_types_Kelwick_Home();
    return true;
  }();
  (void)registered;
}

}  // namespace kw
