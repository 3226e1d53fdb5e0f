#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kw {

// What each control shows in each state, for the QML controls: every colour
// a control takes from its state, the picker's title and items, the
// segments' identifiers and the slider's snapping and keys. The views only
// lay out and bind to these answers.
class QmlBrannockRules : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrannockRules)
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The action button style.
  Q_INVOKABLE static QColor actionFill(bool enabled, bool prominent);
  Q_INVOKABLE static QColor actionFeedback(bool enabled, bool pressed, bool hovered);
  Q_INVOKABLE static QColor actionLabel(bool enabled, bool destructive, bool prominent);
  Q_INVOKABLE static QColor actionBorder(bool enabled, bool prominent);
  Q_INVOKABLE static QColor actionRing(bool enabled, bool focused);

  // The quiet button style (copy buttons, disclosure headers, switch rows).
  Q_INVOKABLE static QColor quietForeground(bool enabled, bool destructive);
  Q_INVOKABLE static QColor quietFill(bool enabled, bool pressed, bool hovered);
  Q_INVOKABLE static QColor quietRing(bool enabled, bool focused);
  Q_INVOKABLE static qreal quietOpacity(bool enabled);

  // A control that tracks the pointer is hovered while the pointer is over
  // it and it is enabled.
  Q_INVOKABLE static bool hovered(bool inside, bool enabled) { return inside && enabled; }

  // The value picker. `options` is a list of {value, label} maps.
  Q_INVOKABLE static QString selectedTitle(const QVariant& selection, const QVariantList& options);
  // The menu's items, {value, label, checked}: the selection first when no
  // option holds it, then the options in order.
  Q_INVOKABLE static QVariantList pickerItems(const QVariant& selection, const QVariantList& options);
  Q_INVOKABLE static QColor pickerLabel(bool enabled);
  Q_INVOKABLE static QColor pickerFill(bool enabled, bool hovered);

  // The segmented control.
  Q_INVOKABLE static QColor segmentTitle(bool selected);
  Q_INVOKABLE static QColor segmentFill(bool selected);
  Q_INVOKABLE static QString itemIdentifier(const QString& prefix, const QString& id);

  // The input field's outline.
  Q_INVOKABLE static QColor inputBorder(bool focused);
  Q_INVOKABLE static qreal inputBorderWidth(bool focused);

  // The slider: a proposed value snapped to the step from the lower bound
  // (halves away from zero) and clamped to the range; the amount of one
  // arrow key; whether the slider itself takes an arrow key with these
  // modifiers (Qt::KeyboardModifiers) rather than leaving it to the
  // toolkit; and the value after an arrow (+1 right or up, -1 left or down).
  Q_INVOKABLE static double sliderValue(double proposed, double lower, double upper, double step);
  Q_INVOKABLE static double sliderIncrement(double lower, double upper, double step);
  Q_INVOKABLE static bool sliderTakesArrow(int modifiers);
  Q_INVOKABLE static double sliderArrow(double value, double lower, double upper, double increment, int direction);
};

}  // namespace kw
