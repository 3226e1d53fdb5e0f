#include "ui/settings/CompanionDevicesObjects.h"

#include <QImage>
#include <QMetaObject>
#include <string>
#include <utility>

#include "app/settings/NativeCompanionDevicesModel.h"
#include "features/devicehost/NativeCompanionPairingQRCode.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const char* sheetName(NativeCompanionDevicesModel::SheetState state) {
  using S = NativeCompanionDevicesModel::SheetState;
  switch (state) {
    case S::closed: return "closed";
    case S::creating: return "creating";
    case S::failed: return "failed";
    case S::waiting: return "waiting";
    case S::asking: return "asking";
  }
  return "closed";
}

// Frees the holder of a bitmap an image wrapped, once Qt lets the image go.
void releaseBitmap(void* holder) { delete static_cast<std::shared_ptr<const NativeGrayBitmap>*>(holder); }

}  // namespace

PairingQRImageProvider::PairingQRImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

void PairingQRImageProvider::setBitmap(std::shared_ptr<const NativeGrayBitmap> bitmap) {
  std::lock_guard lock(mutex_);
  bitmap_ = std::move(bitmap);
}

QImage PairingQRImageProvider::requestImage(const QString&, QSize* size, const QSize&) {
  std::shared_ptr<const NativeGrayBitmap> bitmap;
  {
    std::lock_guard lock(mutex_);
    bitmap = bitmap_;
  }
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return {};
  // The image reads the model's pixels in place and keeps them alive.
  QImage image(bitmap->pixels.data(), bitmap->width, bitmap->height, bitmap->width, QImage::Format_Grayscale8,
               releaseBitmap, new std::shared_ptr<const NativeGrayBitmap>(bitmap));
  if (size) *size = image.size();
  return image;
}

QmlCompanionDevices::QmlCompanionDevices(NativeCompanionDevicesModel& model, PairingQRImageProvider* images,
                                         QObject* parent)
    : QObject(parent), model_(model), images_(images) {
  modelSubscription_ = model_.onChanged([this] { schedule(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { schedule(); });
  if (images_) images_->setBitmap(model_.qrCode());
  state_ = read();
}

QmlCompanionDevices::~QmlCompanionDevices() = default;

void QmlCompanionDevices::schedule() {
  if (posted_) return;
  posted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        posted_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void QmlCompanionDevices::refresh() {
  if (images_) images_->setBitmap(model_.qrCode());
  QVariantMap next = read();
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT changed();
}

QVariantMap QmlCompanionDevices::read() const {
  namespace Page = NativeDevicePage;
  QVariantList rows;
  for (const PairedDevice& device : model_.rows()) {
    const bool current = model_.isCurrentDevice(device);
    rows.push_back(QVariantMap{{"id", qs(device.deviceId)},
                               {"label", qs(device.label)},
                               {"detail", qs(model_.detailLine(device))},
                               {"current", current},
                               {"badge", current ? qs(model_.badge()) : QString()},
                               {"revoked", device.revoked},
                               {"shortId", qs(Page::shortDeviceID(device.deviceId))},
                               {"expiry", qs(Page::mediumDate(device.expiresAt))}});
  }
  QVariantMap state{{"rows", rows},
                    {"connected", model_.connected()},
                    {"busy", model_.busy()},
                    {"showsEmpty", model_.showsEmpty()},
                    {"addEnabled", model_.addEnabled()},
                    {"hasMore", model_.devicePage().nextCursor.has_value()},
                    {"footerWarning", qs(model_.footerWarning().value_or(""))},
                    {"detailDeviceID", qs(model_.detailDeviceID().value_or(""))},
                    {"pairingPresented", model_.pairingPresented()},
                    {"sheet", QString::fromLatin1(sheetName(model_.sheetState()))},
                    {"showsCode", model_.showsCode()},
                    {"pairingError", model_.error().empty() ? QString() : qs(Page::readableError(model_.error()))}};
  if (const auto& selection = model_.revokeSelection()) {
    state["revokeOpen"] = true;
    state["revokeLabel"] = qs(selection->label);
  } else {
    state["revokeOpen"] = false;
    state["revokeLabel"] = QString();
  }
  if (const auto& challenge = model_.challenge()) {
    state["code"] = qs(model_.codeText());
    state["codeExpiry"] = qs(Page::shortTime(challenge->expiresAt));
    state["hasEndpoint"] = model_.endpoint().has_value();
    state["endpoint"] = qs(model_.endpoint().value_or(""));
    state["showsEndpoint"] = model_.showsEndpoint();
    state["invitation"] = qs(model_.invitation().value_or(""));
    state["hasInvitation"] = model_.invitation().has_value();
    // A new challenge is a new address, so the image is never a stale one.
    state["qrSource"] = model_.qrCode() ? QStringLiteral("image://kelwick-pairing/") + qs(challenge->challengeId)
                                        : QString();
  }
  if (const auto request = model_.pendingRequest()) {
    state["requestTitle"] = qs(L("%@ 请求连接", {request->label}));
    state["requestDetail"] =
        qs(Page::platformName(request->platform) + " · " + Page::shortDeviceID(request->deviceId));
  }
  return state;
}

void QmlCompanionDevices::setAppeared(bool appeared) { model_.setAppeared(appeared); }
void QmlCompanionDevices::loadMore() { model_.loadMore(); }

void QmlCompanionDevices::selectRevoke(const QString& deviceID) {
  const std::string id = deviceID.toStdString();
  for (const PairedDevice& device : model_.devicePage().items) {
    if (device.deviceId == id) return model_.selectRevoke(device);
  }
}

void QmlCompanionDevices::dismissRevoke() { model_.dismissRevoke(); }
void QmlCompanionDevices::confirmRevoke() { model_.confirmRevoke(); }
void QmlCompanionDevices::showDetails(const QString& deviceID) { model_.showDetails(deviceID.toStdString()); }
void QmlCompanionDevices::closeDetails() { model_.closeDetails(); }
void QmlCompanionDevices::setPairingPresented(bool presented) { model_.setPairingPresented(presented); }
void QmlCompanionDevices::toggleCode() { model_.toggleCode(); }

void QmlCompanionDevices::answerRequest(bool approve) {
  if (const auto request = model_.pendingRequest()) model_.confirm(*request, approve);
}

}  // namespace kw
