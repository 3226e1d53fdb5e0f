#pragma once

#include <QString>

class QQuickWidget;

namespace kw {

// What the windows of the process show, for tests that drive the program
// from outside: with KELWICK_UI_PROBE=FILE in the environment, each watched
// window rewrites FILE (whole, by rename) once its frames settle, listing
// every visible item that has an objectName with its rectangle on the
// screen, whether it is enabled, and its text when it has one. Windows that
// are not on screen are left out. Without the variable nothing is watched.
//
// Main thread only.
namespace UiProbe {

// Watches a QML window; its title names it in the file.
void watch(QQuickWidget& window);

// The file's contents now, as JSON; for tests and for the watched windows'
// writes.
QByteArray snapshot();

// Writes the file now (normally done when the frames settle).
void write();

}  // namespace UiProbe
}  // namespace kw
