#pragma once

#include <QIcon>
#include <QRect>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

namespace kw {

// The program's item in the desktop's tray (a StatusNotifierItem where the
// desktop offers a host for one, else an icon in an XEmbed tray). A left
// or a right click calls `onClick`; there is no tray menu. Without any tray
// host the item simply does not appear: nothing fails.
class NativeAppTray {
 public:
  NativeAppTray();
  ~NativeAppTray();
  NativeAppTray(const NativeAppTray&) = delete;
  NativeAppTray& operator=(const NativeAppTray&) = delete;

  std::function<void()> onClick;

  // The icon's place on screen, or an empty rectangle when the host does
  // not tell (StatusNotifier hosts never do).
  QRect geometry() const;
  bool shown() const;

  // The program's tray glyph; a small four-pointed star drawn in code when
  // the glyph's resource is missing.
  static QIcon icon();

 private:
  std::unique_ptr<QSystemTrayIcon> item_;
};

}  // namespace kw
