#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kw {

class ReduceMotionSetting;

// The design tokens as QML reads them: one singleton per token group, each
// value read once from the theme document compiled into the program. The
// light palette only: the windows do not follow a dark desktop.
class QmlBrannockTheme : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrannockTheme)
  QML_SINGLETON
  Q_PROPERTY(QColor paper READ paper CONSTANT)
  Q_PROPERTY(QColor surface READ surface CONSTANT)
  Q_PROPERTY(QColor ink READ ink CONSTANT)
  Q_PROPERTY(QColor secondary READ secondary CONSTANT)
  Q_PROPERTY(QColor teal READ teal CONSTANT)
  Q_PROPERTY(QColor action READ action CONSTANT)
  Q_PROPERTY(QColor controlBorder READ controlBorder CONSTANT)
  Q_PROPERTY(QColor disabledControl READ disabledControl CONSTANT)
  Q_PROPERTY(QColor border READ border CONSTANT)
  Q_PROPERTY(QColor warning READ warning CONSTANT)
  Q_PROPERTY(QColor destructive READ destructive CONSTANT)
  Q_PROPERTY(QColor inset READ inset CONSTANT)
  Q_PROPERTY(QColor hover READ hover CONSTANT)
  Q_PROPERTY(QColor pressed READ pressed CONSTANT)
  Q_PROPERTY(QColor selected READ selected CONSTANT)
  Q_PROPERTY(QColor tint READ tint CONSTANT)
  Q_PROPERTY(QColor highlight READ highlight CONSTANT)
  Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)
  Q_PROPERTY(QColor attention READ attention CONSTANT)
  Q_PROPERTY(QColor bubbleFillTop READ bubbleFillTop CONSTANT)
  Q_PROPERTY(QColor bubbleFillBottom READ bubbleFillBottom CONSTANT)
  Q_PROPERTY(QColor bubbleBorder READ bubbleBorder CONSTANT)
  Q_PROPERTY(QColor bubbleInk READ bubbleInk CONSTANT)
  Q_PROPERTY(QColor bubbleAside READ bubbleAside CONSTANT)
  Q_PROPERTY(QColor bubbleAccent READ bubbleAccent CONSTANT)

 public:
  QColor paper() const { return color(QStringLiteral("paper")); }
  QColor surface() const { return color(QStringLiteral("surface")); }
  QColor ink() const { return color(QStringLiteral("ink")); }
  QColor secondary() const { return color(QStringLiteral("secondary")); }
  QColor teal() const { return color(QStringLiteral("teal")); }
  QColor action() const { return color(QStringLiteral("action")); }
  QColor controlBorder() const { return color(QStringLiteral("controlBorder")); }
  QColor disabledControl() const { return color(QStringLiteral("disabledControl")); }
  QColor border() const { return color(QStringLiteral("border")); }
  QColor warning() const { return color(QStringLiteral("warning")); }
  QColor destructive() const { return color(QStringLiteral("destructive")); }
  QColor inset() const { return color(QStringLiteral("inset")); }
  QColor hover() const { return color(QStringLiteral("hover")); }
  QColor pressed() const { return color(QStringLiteral("pressed")); }
  QColor selected() const { return color(QStringLiteral("selected")); }
  QColor tint() const { return color(QStringLiteral("tint")); }
  QColor highlight() const { return color(QStringLiteral("highlight")); }
  QColor focusRing() const { return color(QStringLiteral("focusRing")); }
  QColor attention() const { return color(QStringLiteral("attention")); }
  QColor bubbleFillTop() const { return color(QStringLiteral("bubbleFillTop")); }
  QColor bubbleFillBottom() const { return color(QStringLiteral("bubbleFillBottom")); }
  QColor bubbleBorder() const { return color(QStringLiteral("bubbleBorder")); }
  QColor bubbleInk() const { return color(QStringLiteral("bubbleInk")); }
  QColor bubbleAside() const { return color(QStringLiteral("bubbleAside")); }
  QColor bubbleAccent() const { return color(QStringLiteral("bubbleAccent")); }

 public:
  using QObject::QObject;
  // The colour of a token by its name, for tables of names.
  Q_INVOKABLE static QColor color(const QString& name);
};

// The type scale. Noto Sans, with Noto Sans CJK for the Chinese or Japanese
// glyphs of the interface language; the fonts change with the language.
class QmlBrannockType : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrannockType)
  QML_SINGLETON
  Q_PROPERTY(QFont title READ title NOTIFY fontsChanged)
  Q_PROPERTY(QFont figure READ figure NOTIFY fontsChanged)
  Q_PROPERTY(QFont heading READ heading NOTIFY fontsChanged)
  Q_PROPERTY(QFont body READ body NOTIFY fontsChanged)
  Q_PROPERTY(QFont bodySemibold READ bodySemibold NOTIFY fontsChanged)
  Q_PROPERTY(QFont label READ label NOTIFY fontsChanged)
  Q_PROPERTY(QFont meta READ meta NOTIFY fontsChanged)
  Q_PROPERTY(QFont brannockName READ brannockName NOTIFY fontsChanged)

 public:
  explicit QmlBrannockType(QObject* parent = nullptr);
  QFont title() const;
  QFont figure() const;
  QFont heading() const;
  QFont body() const;
  QFont bodySemibold() const;
  QFont label() const;
  QFont meta() const;
  QFont brannockName() const;

  // The font of a role name ("title", "heading", "body", "label", "meta")
  // and its colour.
  Q_INVOKABLE QFont roleFont(const QString& role) const;
  Q_INVOKABLE static QColor roleColor(const QString& role);

 Q_SIGNALS:
  void fontsChanged();

 private:
  // The font of a kw_design font token (BrannockType::Token).
  QFont font(int token) const;
};

class QmlBrannockSpace : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrannockSpace)
  QML_SINGLETON
  Q_PROPERTY(qreal xs READ xs CONSTANT)
  Q_PROPERTY(qreal s READ s CONSTANT)
  Q_PROPERTY(qreal m READ m CONSTANT)
  Q_PROPERTY(qreal l READ l CONSTANT)
  Q_PROPERTY(qreal xl READ xl CONSTANT)
  Q_PROPERTY(qreal page READ page CONSTANT)
  Q_PROPERTY(qreal toolbarTop READ toolbarTop CONSTANT)

 public:
  using QObject::QObject;
  qreal xs() const;
  qreal s() const;
  qreal m() const;
  qreal l() const;
  qreal xl() const;
  qreal page() const;
  qreal toolbarTop() const;
};

class QmlBrannockRadius : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrannockRadius)
  QML_SINGLETON
  Q_PROPERTY(qreal control READ control CONSTANT)
  Q_PROPERTY(qreal container READ container CONSTANT)
  Q_PROPERTY(qreal floating READ floating CONSTANT)

 public:
  using QObject::QObject;
  qreal control() const;
  qreal container() const;
  qreal floating() const;
};

class QmlBrannockShadow : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrannockShadow)
  QML_SINGLETON
  Q_PROPERTY(QColor color READ color CONSTANT)
  Q_PROPERTY(qreal radius READ radius CONSTANT)
  Q_PROPERTY(qreal y READ y CONSTANT)

 public:
  using QObject::QObject;
  QColor color() const;
  qreal radius() const;
  qreal y() const;
};

// The motion kinds, the scene swap's timings and the desktop's Reduce
// Motion choice, followed while the program runs. Durations are milliseconds, as QML animations take them;
// `bezier` is the curve in the form of Easing.Bezier.
class QmlNativeMotion : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(NativeMotion)
  QML_SINGLETON
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
  Q_PROPERTY(QVariantList bezier READ bezier CONSTANT)
  Q_PROPERTY(int sceneDuration READ sceneDuration CONSTANT)
  Q_PROPERTY(int sceneEnterDelay READ sceneEnterDelay CONSTANT)

 public:
  enum Kind { Control, Navigation, Data };
  Q_ENUM(Kind)

  explicit QmlNativeMotion(QObject* parent = nullptr);
  ~QmlNativeMotion() override;
  bool reduceMotion() const { return reduceMotion_; }
  // Starts from the desktop's value and takes each change of it; the host
  // may set it too, until the desktop's next change.
  void setReduceMotion(bool reduced);
  QVariantList bezier() const;
  int sceneDuration() const;
  int sceneEnterDelay() const;
  // The duration of a kind's animation, 0 when Reduce Motion is on: no
  // animation at all.
  Q_INVOKABLE int duration(int kind) const;

 Q_SIGNALS:
  void reduceMotionChanged();

 private:
  std::unique_ptr<ReduceMotionSetting> desktop_;
  bool reduceMotion_ = false;
};

// The interface language and its catalog, for the texts the design system
// shows itself. Follows the process's NativeLanguage.
class QmlNativeLanguage : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(NativeLanguage)
  QML_SINGLETON
  Q_PROPERTY(QString language READ language NOTIFY languageChanged)

 public:
  explicit QmlNativeLanguage(QObject* parent = nullptr);
  ~QmlNativeLanguage() override;
  QString language() const;
  Q_INVOKABLE QString text(const QString& key) const;

 Q_SIGNALS:
  void languageChanged();

 private:
  struct Watch;
  Watch* watch_;
};

// The general clipboard. A copy counts as done when the clipboard reads the
// text back.
class QmlNativeClipboard : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(NativeClipboard)
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE static bool copy(const QString& text);
};

// Whether the window that shows an item is the active window, for items in
// a QQuickWidget too (whose own Quick window is never the active one):
// `BrannockWindow.active` attached to any item.
class BrannockWindowAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)

 public:
  explicit BrannockWindowAttached(QObject* owner);
  bool active() const { return active_; }

 Q_SIGNALS:
  void activeChanged();

 private:
  void refresh();
  QQuickItem* item_;
  bool active_ = false;
};

class BrannockWindow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("BrannockWindow is an attached property")
  QML_ATTACHED(BrannockWindowAttached)

 public:
  static BrannockWindowAttached* qmlAttachedProperties(QObject* object) { return new BrannockWindowAttached(object); }
};

// Continuous surfaces: a container that already draws the surface around
// its content sets `BrannockSurfaces.continuous: true`, and cards anywhere
// inside it read `BrannockSurfaces.inherited` (true when the item itself or
// one of its ancestors set it) and draw as part of that surface.
class BrannockSurfacesAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool continuous READ continuous WRITE setContinuous NOTIFY continuousChanged)
  Q_PROPERTY(bool inherited READ inherited NOTIFY inheritedChanged)

 public:
  explicit BrannockSurfacesAttached(QObject* owner);
  ~BrannockSurfacesAttached() override;
  bool continuous() const { return continuous_; }
  void setContinuous(bool continuous);
  bool inherited() const { return inherited_; }

 Q_SIGNALS:
  void continuousChanged();
  void inheritedChanged();

 private:
  void refresh();
  QQuickItem* item_;
  bool continuous_ = false;
  bool inherited_ = false;
};

class BrannockSurfaces : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("BrannockSurfaces is an attached property")
  QML_ATTACHED(BrannockSurfacesAttached)

 public:
  static BrannockSurfacesAttached* qmlAttachedProperties(QObject* object) {
    return new BrannockSurfacesAttached(object);
  }
};

// Colours and fonts of the design system for the toolkit's own styles too.
QColor toQColor(double red, double green, double blue, double alpha);

}  // namespace kw
