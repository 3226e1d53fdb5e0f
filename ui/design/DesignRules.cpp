#include "ui/design/DesignRules.h"

#include <cmath>

#include "ui/design/DesignObjects.h"

namespace kw {

namespace {

QColor token(const char* name) { return QmlBrannockTheme::color(QString::fromLatin1(name)); }
QColor clear() { return QColor(0, 0, 0, 0); }

bool sameValue(const QVariant& a, const QVariant& b) {
  // Options and selections come from QML as numbers, texts or Booleans;
  // equal values of the same kind compare equal.
  return a == b;
}

}  // namespace

QColor QmlBrannockRules::actionFill(bool enabled, bool prominent) {
  if (!enabled) return token("disabledControl");
  return prominent ? token("action") : token("surface");
}

QColor QmlBrannockRules::actionFeedback(bool enabled, bool pressed, bool isHovered) {
  if (!enabled) return clear();
  if (pressed) return token("pressed");
  if (isHovered) return token("hover");
  return clear();
}

QColor QmlBrannockRules::actionLabel(bool enabled, bool destructive, bool prominent) {
  if (!enabled) return token("secondary");
  if (destructive) return token("destructive");
  return prominent ? QColor(Qt::white) : token("ink");
}

QColor QmlBrannockRules::actionBorder(bool enabled, bool prominent) {
  if (!enabled) return token("border");
  return prominent ? clear() : token("controlBorder");
}

QColor QmlBrannockRules::actionRing(bool enabled, bool focused) {
  return enabled && focused ? token("focusRing") : clear();
}

QColor QmlBrannockRules::quietForeground(bool enabled, bool destructive) {
  if (!enabled) return token("secondary");
  return destructive ? token("destructive") : token("ink");
}

QColor QmlBrannockRules::quietFill(bool enabled, bool pressed, bool isHovered) {
  if (!enabled) return clear();
  if (pressed) return token("pressed");
  if (isHovered) return token("hover");
  return clear();
}

QColor QmlBrannockRules::quietRing(bool enabled, bool focused) { return enabled && focused ? token("teal") : clear(); }

qreal QmlBrannockRules::quietOpacity(bool enabled) { return enabled ? 1.0 : 0.55; }

QString QmlBrannockRules::selectedTitle(const QVariant& selection, const QVariantList& options) {
  for (const QVariant& option : options) {
    const QVariantMap pair = option.toMap();
    if (sameValue(pair.value(QStringLiteral("value")), selection)) return pair.value(QStringLiteral("label")).toString();
  }
  return selection.toString();
}

QVariantList QmlBrannockRules::pickerItems(const QVariant& selection, const QVariantList& options) {
  QVariantList items;
  bool listed = false;
  for (const QVariant& option : options) {
    if (sameValue(option.toMap().value(QStringLiteral("value")), selection)) listed = true;
  }
  if (!listed) {
    items.append(QVariantMap{{QStringLiteral("value"), selection},
                             {QStringLiteral("label"), selection.toString()},
                             {QStringLiteral("checked"), true}});
  }
  bool marked = !listed;
  for (const QVariant& option : options) {
    const QVariantMap pair = option.toMap();
    // Only the first option holding the selection carries the mark.
    const bool checked = !marked && sameValue(pair.value(QStringLiteral("value")), selection);
    marked = marked || checked;
    items.append(QVariantMap{{QStringLiteral("value"), pair.value(QStringLiteral("value"))},
                             {QStringLiteral("label"), pair.value(QStringLiteral("label"))},
                             {QStringLiteral("checked"), checked}});
  }
  return items;
}

QColor QmlBrannockRules::pickerLabel(bool enabled) { return enabled ? token("ink") : token("secondary"); }

QColor QmlBrannockRules::pickerFill(bool enabled, bool isHovered) {
  return enabled && isHovered ? token("hover") : clear();
}

QColor QmlBrannockRules::segmentTitle(bool selected) { return selected ? token("action") : token("secondary"); }

QColor QmlBrannockRules::segmentFill(bool selected) { return selected ? token("surface") : clear(); }

QString QmlBrannockRules::itemIdentifier(const QString& prefix, const QString& id) {
  return prefix.isEmpty() ? id : prefix + QLatin1Char('-') + id;
}

QColor QmlBrannockRules::inputBorder(bool focused) { return focused ? token("focusRing") : token("controlBorder"); }

qreal QmlBrannockRules::inputBorderWidth(bool focused) { return focused ? 1.5 : 1.0; }

double QmlBrannockRules::sliderValue(double proposed, double lower, double upper, double step) {
  double v = proposed;
  if (step > 0) v = lower + step * std::round((v - lower) / step);
  if (std::isnan(v)) return lower;
  v = std::max(v, lower);
  v = std::min(v, upper);
  return v;
}

double QmlBrannockRules::sliderIncrement(double lower, double upper, double step) {
  return step > 0 ? step : (upper - lower) / 100.0;
}

bool QmlBrannockRules::sliderTakesArrow(int modifiers) {
  return (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

double QmlBrannockRules::sliderArrow(double value, double lower, double upper, double increment, int direction) {
  double v = value + (direction > 0 ? increment : -increment);
  v = std::max(v, lower);
  v = std::min(v, upper);
  return v;
}

}  // namespace kw
