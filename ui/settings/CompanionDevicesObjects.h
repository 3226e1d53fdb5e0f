#pragma once

#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <mutex>

#include "support/base/ObserverList.h"

namespace kw {

class NativeCompanionDevicesModel;
struct NativeGrayBitmap;

// The pairing QR code as the sheet's image asks for it
// ("image://kelwick-pairing/<challenge>"): the bitmap the model made once
// for the challenge, wrapped as an 8-bit grey image without a copy. The
// image loads on the GUI thread, but the lock keeps the handover sound
// should it ever load elsewhere.
class PairingQRImageProvider final : public QQuickImageProvider {
 public:
  PairingQRImageProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
  void setBitmap(std::shared_ptr<const NativeGrayBitmap> bitmap);

 private:
  std::mutex mutex_;
  std::shared_ptr<const NativeGrayBitmap> bitmap_;
};

// The connected-devices section and its pairing sheet as their QML reads
// them: the rows with their texts in the interface language, the flags of
// the section and the sheet, and the actions. Everything is read again one
// turn after the model or the language changes, and `changed` fires only
// when something did. The QML finds it as the context property
// "companionDevices". Main thread only; the model outlives it.
class QmlCompanionDevices final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap state READ state NOTIFY changed)

 public:
  // The provider is the engine's; it lives as long as the engine, which
  // outlives this object.
  QmlCompanionDevices(NativeCompanionDevicesModel& model, PairingQRImageProvider* images, QObject* parent = nullptr);
  ~QmlCompanionDevices() override;

  QVariantMap state() const { return state_; }

  Q_INVOKABLE void setAppeared(bool appeared);
  Q_INVOKABLE void loadMore();
  Q_INVOKABLE void selectRevoke(const QString& deviceID);
  Q_INVOKABLE void dismissRevoke();
  Q_INVOKABLE void confirmRevoke();
  Q_INVOKABLE void showDetails(const QString& deviceID);
  Q_INVOKABLE void closeDetails();
  Q_INVOKABLE void setPairingPresented(bool presented);
  Q_INVOKABLE void toggleCode();
  Q_INVOKABLE void answerRequest(bool approve);

  // Reads everything again now (tests and the gallery skip the turn).
  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  void schedule();
  QVariantMap read() const;

  NativeCompanionDevicesModel& model_;
  PairingQRImageProvider* images_;
  QVariantMap state_;
  bool posted_ = false;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
};

}  // namespace kw
