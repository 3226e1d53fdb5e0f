// A speech bubble in a panel of its own, as the program shows it over the
// character, for the window tests on a real X server: prints
// {"event": "bubble.window", "window": ID, ...} once the bubble is drawn and
// then stays until ended.
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/surface/NativeBubbleModel.h"
#include "support/localization/NativeLanguage.h"
#include "ui/qt/QtMainExecutor.h"
#include "ui/surface/NativeSpeechBubble.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kw::QtMainExecutor executor;
  kw::NativeBubbleModel model;
  kw::NativeLanguage language;
  QWidget panel(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  panel.setAttribute(Qt::WA_TranslucentBackground);
  panel.setAttribute(Qt::WA_ShowWithoutActivating);
  auto* bubble = new kw::NativeSpeechBubble(model, executor, language, &panel);
  model.setMainText(argc > 1 ? argv[1] : "Lunch soon? The noodle place is open.");
  panel.resize(bubble->size());
  panel.move(200, 150);
  panel.show();
  // Once the first paint has reached the server.
  QTimer::singleShot(200, [&] {
    bubble->repaint();
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
      std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
    }
    std::printf("{\"event\": \"bubble.window\", \"window\": %llu, \"width\": %d, \"height\": %d}\n",
                static_cast<unsigned long long>(panel.winId()), panel.width(), panel.height());
    std::fflush(stdout);
  });
  return QApplication::exec();
}
