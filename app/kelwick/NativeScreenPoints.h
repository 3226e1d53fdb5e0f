#pragma once

#include <QRect>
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

}  // namespace kw
