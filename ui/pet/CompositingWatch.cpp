#include "ui/pet/CompositingWatch.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <vector>

#include "platform/linux/X11CompositorWatch.h"

namespace kw {

namespace {

CompositingWatch* instance = nullptr;

// The screen number the display name asks for, as the toolkit took it.
int displayScreen() {
  int screen = 0;
  char* host = nullptr;
  int display = 0;
  if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) return 0;
  std::free(host);
  return screen;
}

}  // namespace

CompositingWatch& CompositingWatch::shared() {
  if (instance == nullptr) instance = new CompositingWatch();
  return *instance;
}

CompositingWatch::CompositingWatch() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr) return;
  x11_ = std::make_unique<platform::X11CompositorWatch>(x11->connection(), displayScreen());
  qGuiApp->installNativeEventFilter(this);
  // The watch goes with the application; the toolkit's connection is closed
  // by then, so the watch's window is left to the server.
  QObject::connect(qGuiApp, &QObject::destroyed, [] {
    if (instance == nullptr) return;
    instance->applicationGone();
    delete instance;
    instance = nullptr;
  });
}

CompositingWatch::~CompositingWatch() = default;

void CompositingWatch::applicationGone() {
  if (x11_) x11_->abandon();
}

bool CompositingWatch::composited() const { return !x11_ || x11_->composited(); }

CompositingWatch::ListenerId CompositingWatch::listen(Listener listener) {
  const ListenerId id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void CompositingWatch::unlisten(ListenerId id) { listeners_.erase(id); }

bool CompositingWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!x11_ || eventType != "xcb_generic_event_t") return false;
  if (!x11_->handle(static_cast<const xcb_generic_event_t*>(message))) return false;
  const bool now = x11_->composited();
  // A listener may leave while the others hear of it.
  std::vector<ListenerId> ids;
  for (const auto& [id, listener] : listeners_) ids.push_back(id);
  for (const ListenerId id : ids) {
    const auto found = listeners_.find(id);
    if (found != listeners_.end()) found->second(now);
  }
  return false;
}

}  // namespace kw
