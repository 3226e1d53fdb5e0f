#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>
#include <map>
#include <memory>

namespace kw {

namespace platform {
class X11CompositorWatch;
}

// Whether a compositing manager draws the desktop, for the windows that
// need one to show their transparent pixels: the character, its bubble and
// its reply chips. One for the program, over the toolkit's X connection,
// told of each change by the connection's own events on the main thread.
// Away from X11 the answer is always yes: the platform blends the windows.
class CompositingWatch final : public QAbstractNativeEventFilter {
 public:
  using Listener = std::function<void(bool composited)>;
  using ListenerId = int;

  // The program's watch, made on first use. Main thread, with the
  // application running.
  static CompositingWatch& shared();

  bool composited() const;
  // Called on the main thread at each change. Listeners may leave (never
  // from inside a call).
  ListenerId listen(Listener listener);
  void unlisten(ListenerId id);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  CompositingWatch();
  ~CompositingWatch() override;
  void applicationGone();

  std::unique_ptr<platform::X11CompositorWatch> x11_;
  std::map<ListenerId, Listener> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace kw
