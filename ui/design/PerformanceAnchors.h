#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kw {

class NativePerformanceObservation;

// The performance observation of this process as the views' anchors reach
// it: present only in a launch that runs the performance check, installed
// by the composition before any window is built.
class QmlPerformanceObservation : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(PerformanceObservation)
  QML_SINGLETON
  Q_PROPERTY(bool active READ active CONSTANT)

 public:
  using QObject::QObject;
  static void install(std::weak_ptr<NativePerformanceObservation> observation);
  // None once the observation has gone, or when none was installed.
  static std::shared_ptr<NativePerformanceObservation> current();
  bool active() const { return current() != nullptr; }
};

// Reports what a page shows to the observation under the page's name, at
// once whenever it changes: `contents`, and when `rows` is set, the text of
// each of its rows (the "text" of the map in its "row" role; rows of kind
// "system" left out) as the member `rowsMember`. No size, nothing drawn.
class PerformancePageReport : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(QVariant contents READ contents WRITE setContents NOTIFY contentsChanged)
  Q_PROPERTY(QAbstractItemModel* rows READ rows WRITE setRows NOTIFY rowsChanged)
  Q_PROPERTY(QString rowsMember MEMBER rowsMember_)

 public:
  explicit PerformancePageReport(QQuickItem* parent = nullptr);
  QString page() const { return page_; }
  void setPage(const QString& page);
  QVariant contents() const { return contents_; }
  void setContents(const QVariant& contents);
  QAbstractItemModel* rows() const { return rows_; }
  void setRows(QAbstractItemModel* rows);

 Q_SIGNALS:
  void pageChanged();
  void contentsChanged();
  void rowsChanged();

 protected:
  void componentComplete() override;

 private:
  void report();

  QString page_;
  QVariant contents_;
  QPointer<QAbstractItemModel> rows_;
  QString rowsMember_;
  QMetaObject::Connection rowsReset_, rowsInserted_, rowsRemoved_, rowsMoved_, rowsChangedData_;
};

// Registers `target` with the observation as the control `name`, so that
// a performance run can click it: its window and frame as they are when
// the run looks.
class PerformanceControlReport : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

 public:
  explicit PerformanceControlReport(QQuickItem* parent = nullptr);
  QString name() const { return name_; }
  void setName(const QString& name);
  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);

 Q_SIGNALS:
  void nameChanged();
  void targetChanged();

 protected:
  void componentComplete() override;

 private:
  void report();

  QString name_;
  QPointer<QQuickItem> target_;
};

}  // namespace kw
