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
#include "support/documents/ClientData.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "ui/pet/ReduceMotionSetting.h"

namespace kw {

namespace {

const ClientTheme& theme() { return ClientData::theme(); }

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

QFont QmlBrannockType::font(double size, bool semibold) const {
  QFont f;
  const std::string language = NativeLanguage::shared().identifier();
  // Chinese and Japanese share code points drawn differently: the face of
  // the interface language comes first after the Latin one.
  const QString cjk = language == "ja-JP" ? QStringLiteral("Noto Sans CJK JP") : QStringLiteral("Noto Sans CJK SC");
  f.setFamilies({QStringLiteral("Noto Sans"), cjk});
  // Points of the design are logical pixels here.
  f.setPixelSize(static_cast<int>(size + 0.5));
  f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
  return f;
}

QFont QmlBrannockType::title() const { return font(theme().fontSizes.title, true); }
QFont QmlBrannockType::figure() const {
  // Noto's default figures are tabular: digits have one width.
  return font(theme().fontSizes.figure, true);
}
QFont QmlBrannockType::heading() const { return font(theme().fontSizes.heading, true); }
QFont QmlBrannockType::body() const { return font(theme().fontSizes.body, false); }
QFont QmlBrannockType::bodySemibold() const { return font(theme().fontSizes.body, true); }
QFont QmlBrannockType::label() const { return font(theme().fontSizes.label, true); }
QFont QmlBrannockType::meta() const { return font(theme().fontSizes.meta, false); }
QFont QmlBrannockType::brannockName() const {
  // No rounded face ships with Noto: the same family, semibold.
  return font(theme().fontSizes.brannockName, true);
}

QFont QmlBrannockType::roleFont(const QString& role) const {
  if (role == QLatin1String("title")) return title();
  if (role == QLatin1String("heading")) return heading();
  if (role == QLatin1String("label")) return label();
  if (role == QLatin1String("meta")) return meta();
  return body();
}

QColor QmlBrannockType::roleColor(const QString& role) {
  const bool secondary = role == QLatin1String("label") || role == QLatin1String("meta");
  return QmlBrannockTheme::color(secondary ? QStringLiteral("secondary") : QStringLiteral("ink"));
}

qreal QmlBrannockSpace::xs() const { return theme().spacing.xs; }
qreal QmlBrannockSpace::s() const { return theme().spacing.s; }
qreal QmlBrannockSpace::m() const { return theme().spacing.m; }
qreal QmlBrannockSpace::l() const { return theme().spacing.l; }
qreal QmlBrannockSpace::xl() const { return theme().spacing.xl; }
qreal QmlBrannockSpace::page() const { return theme().spacing.page; }
qreal QmlBrannockSpace::toolbarTop() const { return theme().spacing.toolbarTop; }

qreal QmlBrannockRadius::control() const { return theme().radii.control; }
qreal QmlBrannockRadius::container() const { return theme().radii.container; }
qreal QmlBrannockRadius::floating() const { return theme().radii.floating; }

QColor QmlBrannockShadow::color() const {
  const BrannockShadow shadow = BrannockShadow::floating();
  return toQColor(shadow.color.red, shadow.color.green, shadow.color.blue, shadow.color.alpha);
}
qreal QmlBrannockShadow::radius() const { return BrannockShadow::floating().radius; }
qreal QmlBrannockShadow::y() const { return BrannockShadow::floating().y; }

QmlNativeMotion::QmlNativeMotion(QObject* parent) : QObject(parent) {
  ReduceMotionSetting desktop;
  reduceMotion_ = desktop.reduced();
}

void QmlNativeMotion::setReduceMotion(bool reduced) {
  if (reduced == reduceMotion_) return;
  reduceMotion_ = reduced;
  Q_EMIT reduceMotionChanged();
}

QVariantList QmlNativeMotion::bezier() const {
  const auto& curve = theme().motion.curve;
  // The embedded document holds four control-point numbers; at() stops a
  // build whose document holds fewer.
  return {curve.at(0), curve.at(1), curve.at(2), curve.at(3), 1.0, 1.0};
}

int QmlNativeMotion::sceneDuration() const { return milliseconds(theme().motion.scene); }
int QmlNativeMotion::sceneEnterDelay() const { return milliseconds(theme().motion.sceneEnterDelay); }

int QmlNativeMotion::duration(int kind) const {
  if (reduceMotion_) return 0;
  const auto& motion = theme().motion;
  switch (kind) {
    case Navigation:
      return milliseconds(motion.navigation);
    case Data:
      return milliseconds(motion.data);
    default:
      return milliseconds(motion.control);
  }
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
