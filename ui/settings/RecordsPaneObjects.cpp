#include "ui/settings/RecordsPaneObjects.h"

#include <QIcon>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/settings/NativeCalendarSettingsModel.h"
#include "app/settings/NativeCapturePrivacyModel.h"
#include "app/settings/NativeLegacyProfileReplacementModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "app/settings/SettingsRecordsPrivacyModel.h"
#include "support/async/Spawn.h"
#include "app/settings/NativeSettingsBindings.h"
#include "platform/WindowSource.h"
#include "support/localization/Localization.h"
#include "ui/design/DesignObjects.h"
#include "ui/settings/SettingsObjects.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString iconProviderName = QStringLiteral("kelwick-app-icon");

QString iconSource(const std::string& icon) {
  return QStringLiteral("image://") + iconProviderName + QLatin1Char('/') +
         QString::fromUtf8(QUrl::toPercentEncoding(qs(icon)));
}

QVariantList choices(std::initializer_list<std::pair<QVariant, std::string>> list) {
  QVariantList out;
  for (const auto& [value, label] : list) out.push_back(QVariantMap{{"value", value}, {"label", qs(label)}});
  return out;
}

}  // namespace

NativeRecordsPaneState::NativeRecordsPaneState(QObject* parent) : QmlSettingsPaneState(parent) {}

NativeRecordsPaneState::~NativeRecordsPaneState() { watchApplications(false); }

void NativeRecordsPaneState::start() {
  NativeSettingsViewModel& window = model();
  records_ = std::make_unique<SettingsRecordsPrivacyModel>(window);
  privacy_ = std::make_unique<NativeCapturePrivacyModel>(window, settings().windowSource, static_cast<std::int32_t>(::getpid()));
  legacy_ = std::make_unique<NativeLegacyProfileReplacementModel>(window.store(), window.executor());
  legacy_->onChanged = [this] { scheduleChanged(); };
  if (QQmlEngine* engine = qmlEngine(this); engine && !engine->imageProvider(iconProviderName)) {
    engine->addImageProvider(iconProviderName, new ApplicationIconProvider());
  }
}

void NativeRecordsPaneState::appear() {
  privacy_->refreshRunning();
  watchApplications(true);
  scheduleChanged();
}

void NativeRecordsPaneState::disappear() { watchApplications(false); }

void NativeRecordsPaneState::watchApplications(bool on) {
  if (unwatch_) {
    unwatch_();
    unwatch_ = nullptr;
  }
  if (!on) return;
  platform::WindowSource* windows = settings().windowSource;
  if (windows == nullptr) return;
  // Heard on the desktop's thread; read again on this one.
  QPointer<NativeRecordsPaneState> self(this);
  unwatch_ = windows->watchApplications([self] {
    QMetaObject::invokeMethod(
        self.data(),
        [self] {
          if (!self || !self->onScreen()) return;
          self->privacy_->refreshRunning();
          self->scheduleChanged();
        },
        Qt::QueuedConnection);
  });
}

QVariantMap NativeRecordsPaneState::build() const {
  if (!records_) return {};
  const NativeSettingsReading& reading = model().reading();
  const SettingsRecordsPrivacyModel::View v = records_->view();
  platform::WindowSource* windows = settings().windowSource;

  QVariantList artifactModes;
  for (const char* mode : SettingsRecordsPrivacyModel::artifactModes) {
    const char* key = std::string_view(mode) == "none" ? "不保存" : std::string_view(mode) == "ephemeral" ? "临时保存" : "标准保存";
    artifactModes.push_back(QVariantMap{{"value", QString::fromLatin1(mode)}, {"label", qs(L(key))}});
  }
  QVariantList retentions;
  for (double days : SettingsRecordsPrivacyModel::retentionDays) {
    retentions.push_back(QVariantMap{{"value", days}, {"label", qs(L("%@ 天", {std::to_string(nativeWholePart(days))}))}});
  }

  QVariantList excluded;
  for (const auto& row : NativeCapturePrivacyModel::rows(reading.settings)) {
    std::string icon;
    if (windows) {
      if (const auto installed = windows->installedApplication(row.id)) icon = installed->icon;
    }
    excluded.push_back(QVariantMap{{"id", qs(row.id)}, {"name", qs(row.name)}, {"icon", iconSource(icon)}});
  }
  QVariantList offers;
  for (const auto& application : privacy_->offers()) {
    offers.push_back(QVariantMap{{"id", qs(application.id)},
                                 {"name", qs(application.name.value_or(application.id))},
                                 {"icon", application.icon.empty() ? QString() : iconSource(application.icon)}});
  }

  QVariantMap view{
      {"status", qs(L(v.statusKey))},
      {"statusColor", QmlBrannockTheme::color(qs(v.statusColour))},
      {"recordingOn", v.recordingOn},
      {"onboardingRow", v.onboardingRow},
      {"screenRow", v.screenRow},
      {"analysisOn", v.analysisOn},
      {"sharingAllowed", v.sharingAllowed},
      {"analysisModelRow", v.analysisModelRow},
      {"analysisModelSummary", qs(v.analysisModelSummary)},
      {"artifactMode", qs(v.artifactMode)},
      {"artifactModes", artifactModes},
      {"retentionShown", v.retentionShown},
      {"retention", v.retention},
      {"retentions", retentions},
      {"memoryShown", v.memoryShown},
      {"calendarShown", v.calendarShown},
      {"musicOn", v.musicOn},
      {"musicEnabled", v.musicEnabled},
      {"advancedShown", v.advancedShown},
      {"samplingInterval", v.samplingInterval},
      {"samplingIntervals", choices({{30.0, L("30 秒")}, {60.0, L("60 秒")}})},
      {"samplingIntervalEnabled", v.samplingIntervalEnabled},
      {"organizingIntervalEnabled", v.organizingIntervalEnabled},
      {"excluded", excluded},
      {"offers", offers},
      {"legacyShown", NativeLegacyProfileReplacementModel::shown(reading)},
      {"legacyDisabled", NativeLegacyProfileReplacementModel::disabled(reading)},
      {"legacyNotice", reading.profileImportNotice ? qs(*reading.profileImportNotice) : QString()},
      {"legacyConfirming", legacy_->confirming()},
  };
  if (reading.calendar) {
    const NativeCalendarReading& calendar = *reading.calendar;
    QVariantList calendars;
    if (NativeCalendarSettings::state(calendar) == NativeCalendarSettings::State::onWithCalendars) {
      for (const NativeCalendarChoice& choice : calendar.calendars) {
        const std::optional<NativeRGB> rgb = nativeCalendarColour(choice.colorHex);
        calendars.push_back(QVariantMap{
            {"id", qs(choice.id)},
            {"title", qs(choice.title)},
            {"color", rgb ? QColor::fromRgbF(static_cast<float>(rgb->red), static_cast<float>(rgb->green),
                                             static_cast<float>(rgb->blue))
                          : QmlBrannockTheme::color(QStringLiteral("secondary"))},
            {"included", calendar.included.contains(choice.id)}});
      }
    }
    view.insert("calendarEnabled", calendar.enabled);
    view.insert("calendars", calendars);
    view.insert("calendarNotice", calendar.notice ? qs(L(*calendar.notice)) : QString());
  }
  return view;
}

void NativeRecordsPaneState::setRecording(bool on) {
  if (records_) records_->setRecording(on);
}
void NativeRecordsPaneState::setAnalysis(bool on) {
  if (records_) records_->setAnalysis(on);
}
void NativeRecordsPaneState::setArtifactMode(const QString& mode) {
  if (records_) records_->setArtifactMode(mode.toStdString());
}
void NativeRecordsPaneState::setRetention(double days) {
  if (records_) records_->setRetention(days);
}
void NativeRecordsPaneState::setMusic(bool on) {
  if (records_) records_->setMusic(on);
}
void NativeRecordsPaneState::setSamplingInterval(double seconds) {
  if (records_) records_->setSamplingInterval(seconds);
}
void NativeRecordsPaneState::manageSharing() {
  if (records_) records_->manageSharing();
}
void NativeRecordsPaneState::changeAnalysisModel() {
  if (records_) records_->changeAnalysisModel();
}
void NativeRecordsPaneState::requestOnboarding() {
  if (records_) records_->requestOnboarding();
}
void NativeRecordsPaneState::openScreenPermission() {
  if (started()) settings().openPermissionGuide(QStringLiteral("screen"));
}
void NativeRecordsPaneState::refreshRunning() {
  if (!privacy_) return;
  privacy_->refreshRunning();
  announce();
}
void NativeRecordsPaneState::addApplication(const QString& id) {
  if (privacy_) privacy_->add(id.toStdString());
}
void NativeRecordsPaneState::removeApplication(const QString& id) {
  if (privacy_) privacy_->remove(id.toStdString());
}
void NativeRecordsPaneState::chooseLegacyProfile() {
  if (legacy_) legacy_->choose();
}
void NativeRecordsPaneState::replaceLegacyProfile() {
  if (legacy_) legacy_->replace();
}
void NativeRecordsPaneState::cancelLegacyProfile() {
  if (legacy_) legacy_->cancel();
}
void NativeRecordsPaneState::setCalendarEnabled(bool on) {
  if (started()) spawn(model().executor(), model().store().setCalendarImportEnabled(on));
}
void NativeRecordsPaneState::selectCalendar(const QString& id, bool included) {
  if (started()) spawn(model().executor(), model().store().selectCalendar(id.toStdString(), included));
}

// --- Application icons ---

ApplicationIconProvider::ApplicationIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ApplicationIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const QSize side = requestedSize.isValid() ? requestedSize : QSize(40, 40);
  if (size) *size = side;
  const QString name = QUrl::fromPercentEncoding(id.toUtf8());
  QIcon icon;
  if (name.startsWith(QLatin1Char('/'))) {
    icon = QIcon(name);
  } else if (!name.isEmpty()) {
    icon = QIcon::fromTheme(name);
  }
  if (!icon.isNull()) {
    QImage image = icon.pixmap(side).toImage();
    if (!image.isNull()) return image.scaled(side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // The generic application: a rounded square with a window's bar.
  QImage image(side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink = QmlBrannockTheme::color(QStringLiteral("secondary"));
  const qreal w = side.width(), h = side.height(), line = std::max<qreal>(1.0, w / 14.0);
  painter.setPen(QPen(ink, line));
  const QRectF frame(line, line, w - 2 * line, h - 2 * line);
  painter.drawRoundedRect(frame, w / 5.0, h / 5.0);
  painter.drawLine(QPointF(frame.left(), frame.top() + h * 0.3), QPointF(frame.right(), frame.top() + h * 0.3));
  return image;
}

}  // namespace kw
