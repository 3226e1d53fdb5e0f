#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <cmath>

#include "character/render/NativePetGeometry.h"
#include "ui/pet/NativePetView.h"

namespace kw {

// Screen geometry in the shell's coordinates: points from the bottom left
// of the primary screen, y up, and back to Qt's top-left pixels.
inline NativeRect fromQt(const QRect& rect) {
  const double height = NativePetView::primaryScreenHeight();
  return {static_cast<double>(rect.x()), height - rect.y() - rect.height(), static_cast<double>(rect.width()),
          static_cast<double>(rect.height())};
}

inline QRect toQt(const NativeRect& rect) {
  const double height = NativePetView::primaryScreenHeight();
  return QRect(static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(height - rect.y - rect.height)),
               static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height)));
}

// The X root window counts device pixels. Qt keeps each screen's top-left
// corner where the root has it and scales what lies within by the screen's
// pixel ratio; these follow it, so that a window the X server places lands
// on the character's screen points.

// The bottom edge of the primary screen in root pixels.
inline double primaryScreenBottomInRootPixels() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return 0;
  const QRect g = primary->geometry();
  return g.y() + g.height() * primary->devicePixelRatio();
}

// A root point (top left, y down) in screen points.
inline NativePoint fromRootPixels(double x, double y) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    if (ratio <= 0) continue;
    if (x >= g.x() && x < g.x() + g.width() * ratio && y >= g.y() && y < g.y() + g.height() * ratio) {
      return {g.x() + (x - g.x()) / ratio, NativePetView::primaryScreenHeight() - (g.y() + (y - g.y()) / ratio)};
    }
  }
  return {x, NativePetView::primaryScreenHeight() - y};
}

}  // namespace kw
