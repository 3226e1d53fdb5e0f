#include "ui/design/DesignRules.h"

#include <string>
#include <vector>

#include "app/design/BrannockButtons.h"
#include "app/design/BrannockChoices.h"
#include "app/design/BrannockNumericText.h"
#include "app/design/BrannockSettingsRows.h"
#include "app/design/BrannockSlider.h"
#include "ui/design/DesignObjects.h"

namespace kw {

namespace {

QColor q(const BrannockColor& c) { return toQColor(c.red, c.green, c.blue, c.alpha); }

BrannockActionStyle action(bool prominent, const QString& size = QStringLiteral("regular")) {
  return {prominent, size == QLatin1String("small") ? BrannockControlSize::small : BrannockControlSize::regular};
}

BrannockButtonState state(bool enabled, bool pressed = false, bool isHovered = false, bool focused = false,
                          bool destructive = false) {
  return {enabled, pressed, isHovered, focused, destructive};
}

// A picker's value as QML gives it: compared as QVariants, and shown in
// kw_design's text form of its kind when no option names it.
struct PickerValue {
  QVariant value;
  bool operator==(const PickerValue& other) const { return value == other.value; }
};

std::string brannockTextForm(const PickerValue& v) {
  switch (v.value.typeId()) {
    case QMetaType::Bool:
      return kw::brannockTextForm(v.value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return kw::brannockTextForm(static_cast<std::int64_t>(v.value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
      return kw::brannockTextForm(v.value.toDouble());
    default:
      return kw::brannockTextForm(v.value.toString().toStdString());
  }
}

using Picker = BrannockValuePicker<PickerValue>;

std::vector<Picker::Option> pickerOptions(const QVariantList& options) {
  std::vector<Picker::Option> out;
  for (const QVariant& option : options) {
    const QVariantMap pair = option.toMap();
    out.push_back({{pair.value(QStringLiteral("value"))}, pair.value(QStringLiteral("label")).toString().toStdString()});
  }
  return out;
}

}  // namespace

QColor QmlBrannockRules::actionFill(bool enabled, bool prominent) { return q(action(prominent).look(state(enabled)).fill); }
QColor QmlBrannockRules::actionFeedback(bool enabled, bool pressed, bool isHovered) {
  return q(action(false).look(state(enabled, pressed, isHovered)).feedback);
}
QColor QmlBrannockRules::actionLabel(bool enabled, bool destructive, bool prominent) {
  return q(action(prominent).look(state(enabled, false, false, false, destructive)).label);
}
QColor QmlBrannockRules::actionBorder(bool enabled, bool prominent) {
  return q(action(prominent).look(state(enabled)).border);
}
QColor QmlBrannockRules::actionRing(bool enabled, bool focused) {
  return q(action(false).look(state(enabled, false, false, focused)).ring);
}
qreal QmlBrannockRules::actionDrawnHeight(const QString& size) { return action(false, size).metrics().minDrawnHeight; }
qreal QmlBrannockRules::actionSideMargin(const QString& size) { return action(false, size).metrics().sideMargin; }

QColor QmlBrannockRules::quietForeground(bool enabled, bool destructive) {
  return q(BrannockQuietButtonStyle::look(state(enabled, false, false, false, destructive)).foreground);
}
QColor QmlBrannockRules::quietFill(bool enabled, bool pressed, bool isHovered) {
  return q(BrannockQuietButtonStyle::look(state(enabled, pressed, isHovered)).background);
}
QColor QmlBrannockRules::quietRing(bool enabled, bool focused) {
  return q(BrannockQuietButtonStyle::look(state(enabled, false, false, focused)).ring);
}
qreal QmlBrannockRules::quietOpacity(bool enabled) { return BrannockQuietButtonStyle::look(state(enabled)).opacity; }

bool QmlBrannockRules::hovered(bool inside, bool enabled) { return BrannockActionStyle::hovered(inside, enabled); }

QString QmlBrannockRules::copyLabel(const QString& title, bool copied, const QString& language) {
  BrannockCopyButtonState copy;
  copy.pressed(copied);
  return QString::fromStdString(copy.label(title.toStdString(), language.toStdString()));
}

QString QmlBrannockRules::selectedTitle(const QVariant& selection, const QVariantList& options) {
  return QString::fromStdString(Picker::selectedTitle({selection}, pickerOptions(options)));
}

QVariantList QmlBrannockRules::pickerItems(const QVariant& selection, const QVariantList& options) {
  QVariantList items;
  for (const auto& item : Picker::menuItems({selection}, pickerOptions(options))) {
    items.append(QVariantMap{{QStringLiteral("value"), item.value.value},
                             {QStringLiteral("label"), QString::fromStdString(item.label)},
                             {QStringLiteral("checked"), item.checked}});
  }
  return items;
}

QColor QmlBrannockRules::pickerLabel(bool enabled) { return q(brannockPickerLook(enabled, false).title); }
QColor QmlBrannockRules::pickerFill(bool enabled, bool isHovered) {
  return q(brannockPickerLook(enabled, isHovered).background);
}

QVariantMap QmlBrannockRules::segment(const QString& selection, const QVariantList& options,
                                      const QString& identifierPrefix, int index) {
  std::vector<BrannockSegmentOption> list;
  for (const QVariant& option : options) {
    const QVariantMap pair = option.toMap();
    list.push_back({pair.value(QStringLiteral("id")).toString().toStdString(),
                    pair.value(QStringLiteral("title")).toString().toStdString()});
  }
  const auto segments =
      BrannockSegmentedControl::segments(selection.toStdString(), list, identifierPrefix.toStdString());
  if (index < 0 || index >= static_cast<int>(segments.size())) return {};
  const BrannockSegment& s = segments[static_cast<std::size_t>(index)];
  return {{QStringLiteral("identifier"), QString::fromStdString(s.identifier)},
          {QStringLiteral("selected"), s.selected},
          {QStringLiteral("titleColor"), q(s.titleColor)},
          {QStringLiteral("background"), q(s.background)}};
}

QColor QmlBrannockRules::inputBorder(bool focused) { return q(BrannockInputBorder::stroke(focused).color); }
qreal QmlBrannockRules::inputBorderWidth(bool focused) { return BrannockInputBorder::stroke(focused).width; }

qreal QmlBrannockRules::chevronRotation(bool expanded) { return BrannockDisclosureStyle::chevronRotation(expanded); }
QString QmlBrannockRules::disclosureValue(bool expanded, const QString& language) {
  return QString::fromStdString(BrannockDisclosureStyle::accessibilityValue(expanded, language.toStdString()));
}

bool QmlBrannockRules::showsDetail(const QString& detail) {
  return BrannockSettingsRow::look(detail.toStdString()).showsDetail;
}

QVariantMap QmlBrannockRules::numericTransition(const QString& from, const QString& to, bool reduceMotion) {
  const auto t = BrannockNumericText::transition(from.toStdString(), to.toStdString(), reduceMotion);
  QVariantList places;
  for (const auto& slot : t.slots) {
    const char* change = slot.change == BrannockNumericText::Change::rolled  ? "rolled"
                         : slot.change == BrannockNumericText::Change::faded ? "faded"
                                                                              : "kept";
    places.append(QVariantMap{{QStringLiteral("from"), QString::fromStdString(slot.from)},
                             {QStringLiteral("to"), QString::fromStdString(slot.to)},
                             {QStringLiteral("change"), QString::fromLatin1(change)}});
  }
  QVariantList bezier;
  int duration = 0;
  if (t.animation) {
    duration = static_cast<int>(t.animation->duration * 1000.0 + 0.5);
    for (double point : t.animation->curve) bezier.append(point);
    bezier.append(1.0);
    bezier.append(1.0);
  }
  return {{QStringLiteral("duration"), duration}, {QStringLiteral("bezier"), bezier}, {QStringLiteral("places"), places}};
}

QmlBrannockSliderRules::QmlBrannockSliderRules(QObject* parent)
    : QObject(parent), slider_(std::make_unique<BrannockSlider>(BrannockSlider::Description{})) {
  describe();
}

QmlBrannockSliderRules::~QmlBrannockSliderRules() = default;

void QmlBrannockSliderRules::describe() {
  BrannockSlider::Description description;
  description.lower = lower_;
  description.upper = upper_;
  description.step = step_;
  description.enabled = enabled_;
  description.setValue = [this](double v) { Q_EMIT valueAccepted(v); };
  description.onEditingChanged = [this](bool editing) { Q_EMIT editingChanged(editing); };
  slider_->update(std::move(description));
  Q_EMIT descriptionChanged();
}

void QmlBrannockSliderRules::setLower(double value) {
  lower_ = value;
  describe();
}
void QmlBrannockSliderRules::setUpper(double value) {
  upper_ = value;
  describe();
}
void QmlBrannockSliderRules::setStep(double value) {
  step_ = value;
  describe();
}
void QmlBrannockSliderRules::setEnabled(bool value) {
  enabled_ = value;
  describe();
}

double QmlBrannockSliderRules::increment() const { return BrannockSlider::keyboardIncrement(lower_, upper_, step_); }

bool QmlBrannockSliderRules::pressed() { return slider_->pressed(); }
void QmlBrannockSliderRules::released() { slider_->released(); }
double QmlBrannockSliderRules::changed(double raw) { return slider_->changed(raw); }

bool QmlBrannockSliderRules::arrowPressed(int key, int modifiers, double current) {
  BrannockSlider::Arrow arrow;
  switch (key) {
    case Qt::Key_Left:
      arrow = BrannockSlider::Arrow::left;
      break;
    case Qt::Key_Right:
      arrow = BrannockSlider::Arrow::right;
      break;
    case Qt::Key_Down:
      arrow = BrannockSlider::Arrow::down;
      break;
    case Qt::Key_Up:
      arrow = BrannockSlider::Arrow::up;
      break;
    default:
      return false;
  }
  // Qt's Control, Alt and Meta are the keys the rules hand back.
  BrannockSlider::Modifiers held;
  held.shift = (modifiers & Qt::ShiftModifier) != 0;
  held.control = (modifiers & Qt::ControlModifier) != 0;
  held.alt = (modifiers & Qt::AltModifier) != 0;
  held.meta = (modifiers & Qt::MetaModifier) != 0;
  return slider_->arrowPressed(arrow, held, current) != BrannockSlider::KeyResult::passOn;
}

}  // namespace kw
