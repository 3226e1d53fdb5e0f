#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <functional>
#include <optional>
#include <string_view>

#include "app/design/BrannockTokens.h"
#include "character/render/NativePetGeometry.h"

namespace kw {

// What the painted views of the character surface share: token colours as
// Qt colours, the tinted icons of resources/icons, the conversion from the
// surface's bottom-left geometry into Qt's top-left, and the desktop's
// reduce-motion choice.
namespace SurfacePainting {

QColor color(const BrannockColor& token, double alphaFactor = 1);
// The system font at a size in points (device-independent pixels, like
// the geometry), with a weight.
QFont font(double points, QFont::Weight weight = QFont::Normal);

// The icon of that name tinted in `tint`, `size` points square at the
// device pixel ratio; a null pixmap for a name without an icon.
QPixmap icon(std::string_view name, const QColor& tint, double size, double devicePixelRatio = 1);
bool hasIcon(std::string_view name);

// A rectangle of bottom-left coordinates inside a box `height` points high,
// in Qt's top-left coordinates of the same box, and back.
QRectF toQt(const NativeRect& rect, double height);
NativeRect fromQt(const QRectF& rect, double height);
NativePoint fromQt(const QPointF& point, double height);

// The desktop's reduce-motion choice, read as the character view reads it.
// Tests and the gallery fix it with an override.
bool reduceMotion();
void setReduceMotionOverride(std::optional<bool> reduced);

}  // namespace SurfacePainting

}  // namespace kw
