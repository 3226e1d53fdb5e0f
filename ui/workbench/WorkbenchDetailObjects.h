#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/workbench/NativeWorkbenchDetailModel.h"
#include "ui/home/DetailObjects.h"

namespace kw {

class NativeWorkbenchRecordModel;

// The drawn layers of the detail stack, bottom first, keyed by the layer's
// identity: a layer keeps its delegate (and its page's state) for as long
// as its identity stays at its place, and is updated there in place.
//
// Layers that a pop removed stay at the end, marked "exiting", while their
// delegate slides them out; the view removes them when the slide ends
// (`removeExited`). Layers that a push added are marked "entering" so that
// their delegate slides them in. A stack replaced at equal length, or a new
// data source, changes without a slide.
class NativeWorkbenchDetailLayers final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  struct Row {
    QString id;
    int depth = 0;
    // "matter" or "record".
    QString kind;
    QString cardID;
    JSONValue matter;
    bool top = false;
    bool interactive = false;
    double opacity = 0;
    double offset = 0;
    bool exiting = false;
    bool entering = false;
  };
  enum Roles {
    LayerIDRole = Qt::UserRole + 1,
    DepthRole,
    KindRole,
    CardIDRole,
    MatterRole,
    TopRole,
    InteractiveRole,
    OpacityRole,
    OffsetRole,
    ExitingRole,
    EnteringRole,
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(rows_.size()); }
  const std::vector<Row>& rows() const { return rows_; }

  // The model's layers now. `slide`: count changes slide (no reduced
  // motion); `rebuild`: a new data source, every delegate is made anew.
  void sync(const std::vector<NativeWorkbenchDetailLayer>& layers, bool slide, bool rebuild);
  // The slide of an exiting layer ended.
  void removeExited(const QString& id);

 Q_SIGNALS:
  void countChanged();

 private:
  std::vector<Row> rows_;
};

// The detail stack over NativeWorkbenchDetailModel: its layers, whether it
// takes input, the header's state, the three back actions, and a request
// to focus a layer's Back button each time the model gives it the focus.
// It runs the model's focus task while it is on screen (from completion
// until the object goes).
class NativeWorkbenchDetailState : public QmlDetailPage {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* layers READ layers CONSTANT)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

 public:
  explicit NativeWorkbenchDetailState(QObject* parent = nullptr);
  ~NativeWorkbenchDetailState() override;

  QObject* layers() { return &layers_; }
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);
  NativeWorkbenchDetailModel* model() const { return model_.get(); }

  Q_INVOKABLE void close();
  Q_INVOKABLE void backOneLevel();
  Q_INVOKABLE void exitCommand();
  Q_INVOKABLE void removeExited(const QString& layerID);

 Q_SIGNALS:
  void reduceMotionChanged();
  // The Back button of the layer at `depth` takes keyboard focus.
  void focusRequested(int depth);

 protected:
  void start(QmlDetailHost& host) override;
  QVariantMap build() const override;

 private:
  void modelChanged();

  NativeWorkbenchDetailLayers layers_;
  bool reduceMotion_ = false;
  std::unique_ptr<NativeWorkbenchDetailModel> model_;
  std::int64_t builtGeneration_ = 0;
  std::uint64_t focusRevision_ = 0;
  ObserverSubscription modelSubscription_;
};

// The record page of the detail stack over NativeWorkbenchRecordModel: what
// fills it ("loading", "record", "blank" or "failure"), its texts, the
// record with its matter and workline for the embedded activity page, and
// Retry and ask. It reads from completion until the object goes.
class NativeWorkbenchRecordState : public QmlDetailPage {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString cardID READ cardID WRITE setCardID NOTIFY cardChanged)
  Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY cardChanged)

 public:
  explicit NativeWorkbenchRecordState(QObject* parent = nullptr);
  ~NativeWorkbenchRecordState() override;

  QString cardID() const { return cardID_; }
  void setCardID(const QString& cardID);
  int depth() const { return depth_; }
  void setDepth(int depth);
  NativeWorkbenchRecordModel* model() const { return model_.get(); }

  Q_INVOKABLE void retry();
  Q_INVOKABLE void askBrannock();
  // The busy report for an activity page built now: it reaches the
  // navigation only while the data source is still this one.
  Q_INVOKABLE QObject* busyReporter();

 Q_SIGNALS:
  void cardChanged();

 protected:
  void start(QmlDetailHost& host) override;
  QVariantMap build() const override;

 private:
  QString cardID_;
  int depth_ = 0;
  std::unique_ptr<NativeWorkbenchRecordModel> model_;
  ObserverSubscription modelSubscription_;
};

}  // namespace kw
