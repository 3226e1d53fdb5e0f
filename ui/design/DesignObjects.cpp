#include "ui/design/DesignObjects.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <string>
#include <vector>

#include "app/design/BrannockTokens.h"
#include "app/design/NativeMotion.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "ui/pet/ReduceMotionSetting.h"

namespace kw {

namespace {

int milliseconds(double seconds) { return static_cast<int>(seconds * 1000.0 + 0.5); }

}  // namespace

QColor toQColor(double red, double green, double blue, double alpha) {
  return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                          static_cast<float>(alpha));
}

QColor QmlBrannockTheme::color(const QString& name) {
  const BrannockColor c = BrannockTheme::named(name.toStdString());
  return toQColor(c.red, c.green, c.blue, c.alpha);
}

QmlBrannockType::QmlBrannockType(QObject* parent) : QObject(parent) {
  // The language picks the CJK face, so a change of language is a change of
  // every font.
  auto* language = new QmlNativeLanguage(this);
  connect(language, &QmlNativeLanguage::languageChanged, this, &QmlBrannockType::fontsChanged);
}

QFont QmlBrannockType::font(int token) const {
  const BrannockFont spec = BrannockType::font(static_cast<BrannockType::Token>(token));
  QFont f;
  const std::string language = NativeLanguage::shared().identifier();
  // Latin text in Noto Sans; Chinese and Japanese share code points drawn
  // differently, so the interface language's CJK face comes next. Noto Sans
  // CJK last: it draws Latin too where Noto Sans itself is not installed
  // (fonts-noto-cjk alone), and CJK text in an English interface.
  QStringList families{QStringLiteral("Noto Sans")};
  for (const QString& family :
       {QString::fromStdString(BrannockType::family(language)), QStringLiteral("Noto Sans CJK SC")}) {
    if (!families.contains(family)) families.append(family);
  }
  f.setFamilies(families);
  // Points of the design are logical pixels here.
  f.setPixelSize(static_cast<int>(spec.size + 0.5));
  f.setWeight(spec.weight == BrannockFontWeight::semibold ? QFont::DemiBold : QFont::Normal);
  return f;
}

QFont QmlBrannockType::title() const { return font(static_cast<int>(BrannockType::Token::title)); }
QFont QmlBrannockType::figure() const { return font(static_cast<int>(BrannockType::Token::figure)); }
QFont QmlBrannockType::heading() const { return font(static_cast<int>(BrannockType::Token::heading)); }
QFont QmlBrannockType::body() const { return font(static_cast<int>(BrannockType::Token::body)); }
QFont QmlBrannockType::bodySemibold() const {
  QFont f = body();
  f.setWeight(QFont::DemiBold);
  return f;
}
QFont QmlBrannockType::label() const { return font(static_cast<int>(BrannockType::Token::label)); }
QFont QmlBrannockType::meta() const { return font(static_cast<int>(BrannockType::Token::meta)); }
QFont QmlBrannockType::brannockName() const { return font(static_cast<int>(BrannockType::Token::brannockName)); }

QFont QmlBrannockType::roleFont(const QString& role) const {
  if (role == QLatin1String("title")) return title();
  if (role == QLatin1String("heading")) return heading();
  if (role == QLatin1String("label")) return label();
  if (role == QLatin1String("meta")) return meta();
  return body();
}

QColor QmlBrannockType::roleColor(const QString& role) {
  BrannockType::Role r = BrannockType::Role::body;
  if (role == QLatin1String("title")) r = BrannockType::Role::title;
  if (role == QLatin1String("heading")) r = BrannockType::Role::heading;
  if (role == QLatin1String("label")) r = BrannockType::Role::label;
  if (role == QLatin1String("meta")) r = BrannockType::Role::meta;
  const BrannockColor c = BrannockType::role(r).color;
  return toQColor(c.red, c.green, c.blue, c.alpha);
}

qreal QmlBrannockSpace::xs() const { return BrannockSpace::xs(); }
qreal QmlBrannockSpace::s() const { return BrannockSpace::s(); }
qreal QmlBrannockSpace::m() const { return BrannockSpace::m(); }
qreal QmlBrannockSpace::l() const { return BrannockSpace::l(); }
qreal QmlBrannockSpace::xl() const { return BrannockSpace::xl(); }
qreal QmlBrannockSpace::page() const { return BrannockSpace::page(); }
qreal QmlBrannockSpace::toolbarTop() const { return BrannockSpace::toolbarTop(); }

qreal QmlBrannockRadius::control() const { return BrannockRadius::control(); }
qreal QmlBrannockRadius::container() const { return BrannockRadius::container(); }
qreal QmlBrannockRadius::floating() const { return BrannockRadius::floating(); }

QColor QmlBrannockShadow::color() const {
  const BrannockShadow shadow = BrannockShadow::floating();
  return toQColor(shadow.color.red, shadow.color.green, shadow.color.blue, shadow.color.alpha);
}
qreal QmlBrannockShadow::radius() const { return BrannockShadow::floating().radius; }
qreal QmlBrannockShadow::y() const { return BrannockShadow::floating().y; }

QmlNativeMotion::QmlNativeMotion(QObject* parent)
    : QObject(parent), desktop_(std::make_unique<ReduceMotionSetting>()) {
  reduceMotion_ = desktop_->reduced();
  desktop_->onChange([this](bool reduced) { setReduceMotion(reduced); });
}

QmlNativeMotion::~QmlNativeMotion() = default;

void QmlNativeMotion::setReduceMotion(bool reduced) {
  if (reduced == reduceMotion_) return;
  reduceMotion_ = reduced;
  Q_EMIT reduceMotionChanged();
}

QVariantList QmlNativeMotion::bezier() const {
  const auto& curve = NativeMotion::curve();
  return {curve[0], curve[1], curve[2], curve[3], 1.0, 1.0};
}

int QmlNativeMotion::sceneDuration() const { return milliseconds(NativeMotion::sceneDuration()); }
int QmlNativeMotion::sceneEnterDelay() const { return milliseconds(NativeMotion::sceneEnterDelay()); }

int QmlNativeMotion::duration(int kind) const {
  const NativeMotion::Kind k = kind == Navigation ? NativeMotion::Kind::navigation
                               : kind == Data     ? NativeMotion::Kind::data
                                                  : NativeMotion::Kind::control;
  const auto animation = NativeMotion::animation(k, reduceMotion_);
  return animation ? milliseconds(animation->duration) : 0;
}

struct QmlNativeLanguage::Watch {
  NativeLanguage::Subscription subscription;
};

QmlNativeLanguage::QmlNativeLanguage(QObject* parent) : QObject(parent), watch_(new Watch) {
  watch_->subscription = NativeLanguage::shared().onIdentifier([this](const std::string&) { Q_EMIT languageChanged(); });
}

QmlNativeLanguage::~QmlNativeLanguage() { delete watch_; }

QString QmlNativeLanguage::language() const { return QString::fromStdString(NativeLanguage::shared().identifier()); }

QString QmlNativeLanguage::text(const QString& key) const {
  const std::string k = key.toStdString();
  return QString::fromStdString(NativeLocalization::text(k, NativeLanguage::shared().identifier()));
}

bool QmlNativeClipboard::copy(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->clear();
  clipboard->setText(text);
  return clipboard->text() == text;
}

BrannockWindowAttached::BrannockWindowAttached(QObject* owner)
    : QObject(owner), item_(qobject_cast<QQuickItem*>(owner)) {
  if (item_) connect(item_, &QQuickItem::windowChanged, this, &BrannockWindowAttached::refresh);
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &BrannockWindowAttached::refresh);
  refresh();
}

void BrannockWindowAttached::refresh() {
  QQuickWindow* window = item_ ? item_->window() : nullptr;
  QWindow* shown = window ? QQuickRenderControl::renderWindowFor(window) : nullptr;
  if (!shown) shown = window;
  const bool active = shown && QGuiApplication::focusWindow() == shown;
  if (active == active_) return;
  active_ = active;
  Q_EMIT activeChanged();
}

namespace {

// Every item that reads the setting, to look again when a container
// changes it (main thread only, like every item).
std::vector<BrannockSurfacesAttached*>& surfaceReaders() {
  static std::vector<BrannockSurfacesAttached*> readers;
  return readers;
}

}  // namespace

BrannockSurfacesAttached::BrannockSurfacesAttached(QObject* owner)
    : QObject(owner), item_(qobject_cast<QQuickItem*>(owner)) {
  if (item_) connect(item_, &QQuickItem::parentChanged, this, &BrannockSurfacesAttached::refresh);
  surfaceReaders().push_back(this);
  refresh();
}

BrannockSurfacesAttached::~BrannockSurfacesAttached() { std::erase(surfaceReaders(), this); }

void BrannockSurfacesAttached::setContinuous(bool continuous) {
  if (continuous == continuous_) return;
  continuous_ = continuous;
  Q_EMIT continuousChanged();
  // Guarded copies: a reader's refresh may create or end others.
  std::vector<QPointer<BrannockSurfacesAttached>> readers(surfaceReaders().begin(), surfaceReaders().end());
  for (const auto& reader : readers) {
    if (reader) reader->refresh();
  }
}

void BrannockSurfacesAttached::refresh() {
  bool inherited = continuous_;
  for (QQuickItem* at = item_ ? item_->parentItem() : nullptr; at && !inherited; at = at->parentItem()) {
    auto* set = qobject_cast<BrannockSurfacesAttached*>(qmlAttachedPropertiesObject<BrannockSurfaces>(at, false));
    inherited = set && set->continuous();
  }
  if (inherited == inherited_) return;
  inherited_ = inherited;
  Q_EMIT inheritedChanged();
}

}  // namespace kw
