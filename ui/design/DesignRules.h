#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kw {

class BrannockSlider;

// The controls' state rules of kw_design as QML reads them: every colour a
// control takes from its state, the picker's title and items, the segments,
// the input border, the disclosure's values and the copy button's label.
// The views only lay out and bind to these answers.
class QmlBrannockRules : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrannockRules)
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The action button style; `size` is "regular" or "small".
  Q_INVOKABLE static QColor actionFill(bool enabled, bool prominent);
  Q_INVOKABLE static QColor actionFeedback(bool enabled, bool pressed, bool hovered);
  Q_INVOKABLE static QColor actionLabel(bool enabled, bool destructive, bool prominent);
  Q_INVOKABLE static QColor actionBorder(bool enabled, bool prominent);
  Q_INVOKABLE static QColor actionRing(bool enabled, bool focused);
  Q_INVOKABLE static qreal actionDrawnHeight(const QString& size);
  Q_INVOKABLE static qreal actionSideMargin(const QString& size);

  // The quiet button style (copy buttons, disclosure headers, switch rows).
  Q_INVOKABLE static QColor quietForeground(bool enabled, bool destructive);
  Q_INVOKABLE static QColor quietFill(bool enabled, bool pressed, bool hovered);
  Q_INVOKABLE static QColor quietRing(bool enabled, bool focused);
  Q_INVOKABLE static qreal quietOpacity(bool enabled);

  // A control that tracks the pointer is hovered while the pointer is over
  // it and it is enabled.
  Q_INVOKABLE static bool hovered(bool inside, bool enabled);

  // The copy button's label: `title`, or the catalog's copied text in the
  // interface language.
  Q_INVOKABLE static QString copyLabel(const QString& title, bool copied, const QString& language);

  // The value picker. `options` is a list of {value, label} maps; values
  // are texts, numbers or Booleans.
  Q_INVOKABLE static QString selectedTitle(const QVariant& selection, const QVariantList& options);
  // The menu's items, {value, label, checked}: the selection first when no
  // option holds it, then the options in order.
  Q_INVOKABLE static QVariantList pickerItems(const QVariant& selection, const QVariantList& options);
  Q_INVOKABLE static QColor pickerLabel(bool enabled);
  Q_INVOKABLE static QColor pickerFill(bool enabled, bool hovered);

  // The segmented control: `options` is a list of {id, title} maps; the
  // segment at `index` as {identifier, selected, titleColor, background}.
  Q_INVOKABLE static QVariantMap segment(const QString& selection, const QVariantList& options,
                                         const QString& identifierPrefix, int index);

  // The input field's outline.
  Q_INVOKABLE static QColor inputBorder(bool focused);
  Q_INVOKABLE static qreal inputBorderWidth(bool focused);

  // The disclosure header: the chevron's turn and the value assistive
  // technologies read.
  Q_INVOKABLE static qreal chevronRotation(bool expanded);
  Q_INVOKABLE static QString disclosureValue(bool expanded, const QString& language);

  // Settings rows: whether a detail line shows.
  Q_INVOKABLE static bool showsDetail(const QString& detail);

  // A changing number-bearing text: {duration (milliseconds, 0 when the new
  // text shows at once), bezier, places: [{from, to, change}]}, `change`
  // being "kept", "rolled" or "faded".
  Q_INVOKABLE static QVariantMap numericTransition(const QString& from, const QString& to, bool reduceMotion);
};

// One slider's edits, for BrannockSlider.qml: the drags, arrow keys and
// other moves it hands here become snapped values and one begin and end per
// edit, by kw_design's slider rules.
class QmlBrannockSliderRules : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrannockSliderRules)
  Q_PROPERTY(double lower READ lower WRITE setLower NOTIFY descriptionChanged)
  Q_PROPERTY(double upper READ upper WRITE setUpper NOTIFY descriptionChanged)
  Q_PROPERTY(double step READ step WRITE setStep NOTIFY descriptionChanged)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY descriptionChanged)
  Q_PROPERTY(double increment READ increment NOTIFY descriptionChanged)

 public:
  explicit QmlBrannockSliderRules(QObject* parent = nullptr);
  ~QmlBrannockSliderRules() override;

  double lower() const { return lower_; }
  void setLower(double value);
  double upper() const { return upper_; }
  void setUpper(double value);
  double step() const { return step_; }
  void setStep(double value);
  bool enabled() const { return enabled_; }
  void setEnabled(bool value);
  double increment() const;

  // The pointer went down (false when the slider ignores it) and up.
  Q_INVOKABLE bool pressed();
  Q_INVOKABLE void released();
  // The slider moved to `raw`: the accepted value.
  Q_INVOKABLE double changed(double raw);
  // An arrow key (Qt::Key) with its Qt::KeyboardModifiers at `current`:
  // true when the rules took it (moved, or swallowed while disabled); false
  // when the toolkit's own key handling should.
  Q_INVOKABLE bool arrowPressed(int key, int modifiers, double current);

 Q_SIGNALS:
  void descriptionChanged();
  void editingChanged(bool editing);
  // The value to store, already snapped and clamped.
  void valueAccepted(double value);

 private:
  void describe();
  double lower_ = 0, upper_ = 1, step_ = 0;
  bool enabled_ = true;
  std::unique_ptr<BrannockSlider> slider_;
};

}  // namespace kw
