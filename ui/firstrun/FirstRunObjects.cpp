#include "ui/firstrun/FirstRunObjects.h"

#include <QGuiApplication>
#include <QVariantMap>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/design/BrannockTokens.h"
#include "app/firstrun/NativeAboutQuestions.h"
#include "app/firstrun/NativeFirstRunFrame.h"
#include "app/firstrun/NativeFirstRunPose.h"
#include "app/firstrun/NativeMeetingModel.h"
#include "app/firstrun/NativeOnboardingIllustration.h"
#include "app/firstrun/NativeOnboardingPageModel.h"
#include "store/navigation/NativeModelRoutes.h"
#include "store/NativeFirstRunStore.h"
#include "support/async/Executor.h"
#include "support/documents/ClientData.h"
#include "support/documents/OnboardingOccupationQuestion.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "ui/firstrun/NativeFirstRunSpriteProvider.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QStringList qtList(const std::vector<std::string>& texts) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string& text : texts) list.append(qt(text));
  return list;
}

NativeFirstRunPose poseNamed(const QString& raw) {
  return NativeFirstRunPoses::fromRawValue(raw.toStdString()).value_or(NativeFirstRunPose::meeting);
}

std::filesystem::path spriteFile(const std::filesystem::path& root, NativeFirstRunPose pose) {
  return root / "images/brannock-sprites/onboarding" / NativeFirstRunPoses::imageName(pose);
}

}  // namespace

// --- Host ---

QmlFirstRunHost::QmlFirstRunHost(NativeFirstRunStore& store, Executor& main, QObject* parent)
    : QObject(parent), store_(store), main_(main) {
  storeSubscription_ = store_.onFirstRunWillChange([this] { scheduleChanged(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { scheduleChanged(); });
}

QmlFirstRunHost::~QmlFirstRunHost() = default;

QString QmlFirstRunHost::language() const { return qt(NativeLanguage::shared().identifier()); }

QString QmlFirstRunHost::text(const QString& key) const { return qt(L(key.toStdString())); }

QFont QmlFirstRunHost::font(qreal size, bool bold) const {
  // As the design system's type roles: Noto Sans for Latin, then the
  // interface language's CJK face, then Noto Sans CJK for the rest.
  QStringList families{QStringLiteral("Noto Sans")};
  for (const QString& family : {qt(BrannockType::family(NativeLanguage::shared().identifier())),
                                QStringLiteral("Noto Sans CJK SC")}) {
    if (!families.contains(family)) families.append(family);
  }
  QFont f;
  f.setFamilies(families);
  f.setPixelSize(static_cast<int>(size + 0.5));
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return f;
}

void QmlFirstRunHost::scheduleChanged() {
  // The store's signal comes before the change: announce it once the
  // change is made, once for a burst of changes.
  if (posted_) return;
  posted_ = true;
  main_.post([this, alive = liveness_.token()] {
    if (!alive) return;
    posted_ = false;
    Q_EMIT changed();
  });
}

// --- Frame ---

struct NativeFirstRunFrameState::Sprite {
  NativeFirstRunSprite geometry;
  QString source;
};

NativeFirstRunFrameState::NativeFirstRunFrameState(QObject* parent) : QObject(parent) {}

NativeFirstRunFrameState::~NativeFirstRunFrameState() {
  QObject::disconnect(hostChanged_);
  if (model_) model_->disappear();
}

QObject* NativeFirstRunFrameState::host() const { return host_; }

void NativeFirstRunFrameState::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlFirstRunHost*>(host);
  if (typed == host_ || model_) return;
  QObject::disconnect(hostChanged_);
  host_ = typed;
  if (host_) hostChanged_ = connect(host_, &QmlFirstRunHost::changed, this, &NativeFirstRunFrameState::changed);
  start();
  Q_EMIT changed();
}

void NativeFirstRunFrameState::setPose(const QString& pose) {
  if (pose == pose_) return;
  pose_ = pose;
  if (model_) model_->setPose(poseNamed(pose_));
  Q_EMIT changed();
}

void NativeFirstRunFrameState::setPageWidth(qreal width) {
  if (width == pageWidth_) return;
  pageWidth_ = width;
  Q_EMIT changed();
}

void NativeFirstRunFrameState::componentComplete() {
  complete_ = true;
  start();
}

void NativeFirstRunFrameState::start() {
  if (!complete_ || !host_ || model_) return;
  model_ = std::make_unique<NativeFirstRunFrameModel>(host_->store(), host_->executor());
  // The page's own parts may complete after the frame and only then give
  // it its pose: the step opens once the bindings have settled, so the
  // analytics never see a pose the page only passed through while made.
  host_->executor().post([this, alive = liveness_.token()] {
    if (alive && model_ && !model_->visible()) model_->appear(poseNamed(pose_));
  });
}

QStringList NativeFirstRunFrameState::dots() const {
  QStringList list;
  for (NativeFirstRunFrameRules::Dot dot : NativeFirstRunFrameRules::progressDots(poseNamed(pose_))) {
    switch (dot) {
      case NativeFirstRunFrameRules::Dot::done:
        list.append(QStringLiteral("done"));
        break;
      case NativeFirstRunFrameRules::Dot::current:
        list.append(QStringLiteral("current"));
        break;
      case NativeFirstRunFrameRules::Dot::empty:
        list.append(QStringLiteral("empty"));
        break;
    }
  }
  return list;
}

bool NativeFirstRunFrameState::languageChoice() const {
  return NativeFirstRunFrameRules::showsLanguageChoice(poseNamed(pose_));
}

QVariantList NativeFirstRunFrameState::languages() const {
  QVariantList list;
  const std::string& current = NativeLanguage::shared().identifier();
  for (const auto& language : NativeFirstRunFrameRules::languages) {
    list.append(QVariantMap{{QStringLiteral("identifier"), qt(std::string(language.identifier))},
                            {QStringLiteral("label"), qt(std::string(language.label))},
                            {QStringLiteral("selected"), language.identifier == current}});
  }
  return list;
}

bool NativeFirstRunFrameState::waiting() const {
  if (!host_) return false;
  return NativeFirstRunFrameRules::bubbleWaiting(poseNamed(pose_), host_->store().firstRunReading());
}

qreal NativeFirstRunFrameState::lineFontSize() const { return NativeFirstRunFrameRules::lineFontSize(waiting()); }

qreal NativeFirstRunFrameState::trailingPadding() const {
  return NativeFirstRunFrameRules::bubbleTrailingPadding(poseNamed(pose_));
}

qreal NativeFirstRunFrameState::headSize() const { return NativeFirstRunFrameRules::headSize(pageWidth_); }

NativeFirstRunFrameState::Sprite NativeFirstRunFrameState::sprite() const {
  const NativeFirstRunPose pose = poseNamed(pose_);
  std::optional<double> aspect;
  QString source;
  if (host_) {
    const std::filesystem::path file = spriteFile(host_->store().firstRunReading().presentationRoot, pose);
    if (NativeOnboardingImageRef image = nativeOnboardingIllustration(file); image && image->height > 0) {
      aspect = static_cast<double>(image->width) / image->height;
      source = NativeFirstRunSpriteProvider::source(file);
    }
  }
  return {NativeFirstRunSprite::make(pose, headSize(), aspect), source};
}

QString NativeFirstRunFrameState::spriteSource() const { return sprite().source; }
qreal NativeFirstRunFrameState::spriteWidth() const { return sprite().geometry.width; }
qreal NativeFirstRunFrameState::spriteHeight() const { return sprite().geometry.height; }
qreal NativeFirstRunFrameState::spriteShift() const { return sprite().geometry.shift; }
qreal NativeFirstRunFrameState::shadowWidth() const { return sprite().geometry.shadowWidth; }
qreal NativeFirstRunFrameState::shadowRadius() const { return sprite().geometry.shadowRadius; }

void NativeFirstRunFrameState::selectLanguage(const QString& identifier) {
  if (model_) model_->selectLanguage(identifier.toStdString());
}

void NativeFirstRunFrameState::playVoice() {
  if (model_) model_->playVoice();
}

qreal NativeFirstRunFrameState::typingDotLift(int index, qreal seconds, bool reduceMotion) {
  return NativeFirstRunFrameRules::typingDotLift(index, seconds, reduceMotion);
}

// --- Meeting ---

NativeMeetingPageState::NativeMeetingPageState(QObject* parent) : QObject(parent) {}

NativeMeetingPageState::~NativeMeetingPageState() {
  QObject::disconnect(hostChanged_);
  if (model_) model_->disappear();
}

QObject* NativeMeetingPageState::host() const { return host_; }

void NativeMeetingPageState::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlFirstRunHost*>(host);
  if (typed == host_ || model_) return;
  QObject::disconnect(hostChanged_);
  host_ = typed;
  if (host_) hostChanged_ = connect(host_, &QmlFirstRunHost::changed, this, &NativeMeetingPageState::changed);
  start();
  Q_EMIT changed();
}

void NativeMeetingPageState::componentComplete() {
  complete_ = true;
  start();
}

void NativeMeetingPageState::start() {
  if (!complete_ || !host_ || model_) return;
  model_ = std::make_unique<NativeMeetingModel>(host_->store(), host_->executor());
  model_->appear();
}

QStringList NativeMeetingPageState::lines() const { return qtList(NativeMeetingModel::lines()); }
QString NativeMeetingPageState::enterTitle() const { return qt(NativeMeetingModel::enterTitle()); }
bool NativeMeetingPageState::hasError() const { return model_ && model_->errorLine().has_value(); }
QString NativeMeetingPageState::errorLine() const { return model_ ? qt(model_->errorLine().value_or("")) : QString(); }

void NativeMeetingPageState::enter() {
  if (model_) model_->enter();
}

void NativeMeetingPageState::retry() {
  if (model_) model_->retry();
}

// --- Onboarding page ---

NativeOnboardingPageState::NativeOnboardingPageState(QObject* parent) : QObject(parent) {
  // The user came back to the program, perhaps from the desktop's settings
  // with the permission granted.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && model_) model_->applicationBecameActive();
  });
}

NativeOnboardingPageState::~NativeOnboardingPageState() {
  QObject::disconnect(hostChanged_);
  if (model_) model_->disappear();
}

QObject* NativeOnboardingPageState::host() const { return host_; }

void NativeOnboardingPageState::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlFirstRunHost*>(host);
  if (typed == host_ || model_) return;
  QObject::disconnect(hostChanged_);
  host_ = typed;
  if (host_) hostChanged_ = connect(host_, &QmlFirstRunHost::changed, this, &NativeOnboardingPageState::changed);
  start();
  Q_EMIT changed();
}

void NativeOnboardingPageState::componentComplete() {
  complete_ = true;
  start();
}

void NativeOnboardingPageState::start() {
  if (!complete_ || !host_ || model_) return;
  // The page's closing action may end the page, and this object with it:
  // it runs after the step that asked for it has returned.
  auto close = [this, alive = liveness_.token()] {
    if (!alive) return;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT closed(); }, Qt::QueuedConnection);
  };
  model_ = std::make_unique<NativeOnboardingPageModel>(host_->store(), host_->executor(), afterImport_, close);
  pageSubscription_ = model_->onWillChange([this] { scheduleChanged(); });
  model_->appear();
}

void NativeOnboardingPageState::scheduleChanged() {
  if (posted_ || !host_) return;
  posted_ = true;
  host_->executor().post([this, alive = liveness_.token()] {
    if (!alive) return;
    posted_ = false;
    Q_EMIT changed();
  });
}

QString NativeOnboardingPageState::address() const { return model_ ? qt(model_->address()) : QString(); }
QString NativeOnboardingPageState::other() const { return model_ ? qt(model_->other()) : QString(); }

QVariantList NativeOnboardingPageState::occupationOptions() const {
  QVariantList list;
  for (const OnboardingOccupationQuestion::Option& option : ClientData::onboardingOccupation().options) {
    list.append(QVariantMap{{QStringLiteral("key"), qt(option.key)},
                            {QStringLiteral("label"), qt(L(option.label))},
                            {QStringLiteral("selected"), model_ && model_->occupations().contains(option.key)}});
  }
  return list;
}

bool NativeOnboardingPageState::otherChosen() const { return model_ && model_->occupations().contains("other"); }
bool NativeOnboardingPageState::busy() const { return !model_ || model_->busy(); }
bool NativeOnboardingPageState::showsAddressQuestion() const { return model_ && model_->showsAddressQuestion(); }
bool NativeOnboardingPageState::showsOccupationQuestion() const { return model_ && model_->showsOccupationQuestion(); }

QString NativeOnboardingPageState::pose() const {
  const NativeFirstRunPose pose = model_ ? model_->pose() : NativeFirstRunPose::about;
  return qt(std::string(NativeFirstRunPoses::rawValue(pose)));
}

QStringList NativeOnboardingPageState::lines() const { return model_ ? qtList(model_->lines()) : QStringList(); }
bool NativeOnboardingPageState::hasCard() const { return model_ && model_->hasCard(); }
bool NativeOnboardingPageState::hasError() const { return model_ && model_->errorLine().has_value(); }
QString NativeOnboardingPageState::errorLine() const {
  return model_ ? qt(model_->errorLine().value_or("")) : QString();
}
QString NativeOnboardingPageState::primaryTitle() const { return model_ ? qt(model_->primaryTitle()) : QString(); }
QString NativeOnboardingPageState::primaryIdentifier() const {
  return model_ ? qt(model_->primaryIdentifier()) : QStringLiteral("native-onboarding-primary");
}
bool NativeOnboardingPageState::primaryEnabled() const { return model_ && model_->primaryEnabled(); }
bool NativeOnboardingPageState::primaryShowsProgress() const { return model_ && model_->primaryShowsProgress(); }
bool NativeOnboardingPageState::quietEnabled() const { return model_ && model_->quietEnabled(); }
QStringList NativeOnboardingPageState::recordingBullets() const {
  return model_ ? qtList(model_->recordingBullets()) : QStringList();
}
// A build that names no policy page shows no link.
bool NativeOnboardingPageState::showsPrivacyLink() const {
  return model_ && model_->showsPrivacyLink() && !nativePrivacyPolicyURL().empty();
}
QString NativeOnboardingPageState::privacyPolicyURL() {
  const std::string_view url = nativePrivacyPolicyURL();
  return QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()));
}

void NativeOnboardingPageState::setAddress(const QString& typed) {
  if (model_) model_->setAddress(typed.toStdString());
}

void NativeOnboardingPageState::setOther(const QString& typed) {
  if (model_) model_->setOther(typed.toStdString());
}

void NativeOnboardingPageState::toggleOccupation(const QString& key) {
  if (model_) model_->toggleOccupation(key.toStdString());
}

void NativeOnboardingPageState::pressPrimary() {
  if (model_) model_->pressPrimary();
}

void NativeOnboardingPageState::pressQuiet() {
  if (model_) model_->pressQuiet();
}

void NativeOnboardingPageState::pressRetry() {
  if (model_) model_->pressRetry();
}

void NativeOnboardingPageState::submitAbout() {
  if (model_) model_->submitAbout();
}

// --- Occupation flow ---

NativeOccupationFlowItem::NativeOccupationFlowItem(QQuickItem* parent) : QQuickItem(parent) {}

void NativeOccupationFlowItem::setSpacing(qreal spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  Q_EMIT spacingChanged();
  polish();
}

void NativeOccupationFlowItem::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemChildAddedChange && value.item != nullptr) {
    QQuickItem* child = value.item;
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
    polish();
  } else if (change == ItemChildRemovedChange && value.item != nullptr) {
    disconnect(value.item, nullptr, this, nullptr);
    polish();
  }
  QQuickItem::itemChange(change, value);
}

void NativeOccupationFlowItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.width() != oldGeometry.width()) polish();
}

void NativeOccupationFlowItem::updatePolish() {
  std::vector<QQuickItem*> children;
  std::vector<NativeOccupationFlow::Size> sizes;
  for (QQuickItem* child : childItems()) {
    if (!child->isVisible()) continue;
    children.push_back(child);
    sizes.push_back({child->implicitWidth(), child->implicitHeight()});
  }
  const NativeOccupationFlow flow{spacing_};
  const auto layout = flow.layout(sizes, width() > 0 ? std::optional<double>(width()) : std::nullopt);
  double widest = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const NativeOccupationFlow::Frame& frame = layout.frames[i];
    children[i]->setPosition(QPointF(frame.x, frame.y));
    children[i]->setSize(QSizeF(frame.width, frame.height));
    widest = std::max(widest, frame.width);
  }
  // The widest chip is all the flow needs across; it takes the height its
  // rows need at the width it has.
  setImplicitSize(widest, layout.size.height);
}

}  // namespace kw
