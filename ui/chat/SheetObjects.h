#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <string>
#include <vector>

#include "app/chatpage/NativeRelationshipCurve.h"
#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeChatSearchModel;
class NativeRelationshipSheetModel;
class QmlChatHost;

// The search sheet's hits for its list view. Each row's period label and
// snippet are made when the view asks for that row, so only the rows on
// screen cost anything; an earlier page is inserted after the rows shown.
class NativeChatSearchHits final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Roles { HitIDRole = Qt::UserRole + 1, PeriodRole, SnippetRole };

  explicit NativeChatSearchHits(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void setSource(const NativeChatSearchModel* model, const QmlChatHost* host);
  // The model's hits changed: a page appended after the rows shown, or a
  // new list.
  void update();
  // The language or the day changed: every label is made again.
  void relabel();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return shown_; }

 Q_SIGNALS:
  void countChanged();

 private:
  void applyRows(std::vector<std::string> ids);

  const NativeChatSearchModel* model_ = nullptr;
  const QmlChatHost* host_ = nullptr;
  int shown_ = 0;
  // The ids of the rows shown, to tell an appended page from a new list.
  std::vector<std::string> shownIDs_;
};

// The history search sheet over NativeChatSearchModel: the field's query,
// the hits, and what shows after them. The sheet calls `close()` when it
// goes away; the next presentation starts empty.
class NativeChatSearchState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
  Q_PROPERTY(QObject* hits READ hits CONSTANT)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(bool canSearch READ canSearch NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool showsNoHits READ showsNoHits NOTIFY changed)
  Q_PROPERTY(bool showsEarlier READ showsEarlier NOTIFY changed)

 public:
  explicit NativeChatSearchState(QObject* parent = nullptr);
  ~NativeChatSearchState() override;

  QObject* host() const;
  void setHost(QObject* host);
  QObject* hits() { return &hits_; }
  QString query() const;
  void setQuery(const QString& query);
  bool canSearch() const;
  bool loading() const;
  bool failed() const;
  bool showsNoHits() const;
  bool showsEarlier() const;
  NativeChatSearchModel* model() const { return model_.get(); }

  // Return in the field, and the "搜索" button.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void earlier();
  Q_INVOKABLE void close();

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();

 private:
  void start();

  QPointer<QmlChatHost> host_;
  bool complete_ = false;
  std::unique_ptr<NativeChatSearchModel> model_;
  NativeChatSearchHits hits_;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

// The relationship sheet's changes for its list view; each row's period,
// chips and spoken label are made when the view asks for that row.
class NativeRelationshipChanges final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Roles { ChangeIDRole = Qt::UserRole + 1, PeriodRole, ChipsRole, LabelRole };

  explicit NativeRelationshipChanges(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void setSource(const NativeRelationshipSheetModel* model, const QmlChatHost* host);
  void update();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return shown_; }

 Q_SIGNALS:
  void countChanged();

 private:
  void applyRows(std::vector<std::string> ids);

  const NativeRelationshipSheetModel* model_ = nullptr;
  const QmlChatHost* host_ = nullptr;
  int shown_ = 0;
  std::vector<std::string> shownIDs_;
};

// The relationship sheet over NativeRelationshipSheetModel and the store's
// character object: the header's title and bar, the persona's style, point
// and spoken value, the changes, the curve and the flags. The sheet calls
// `appear()` when it opens and `close()` when it goes away.
class NativeRelationshipSheetState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
  Q_PROPERTY(QObject* changes READ changes CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString bondText READ bondText NOTIFY changed)
  Q_PROPERTY(QVariantList bondFill READ bondFill NOTIFY changed)
  Q_PROPERTY(QString styleLabel READ styleLabel NOTIFY changed)
  Q_PROPERTY(QString coordinates READ coordinates NOTIFY changed)
  // The marker's centre as fractions of the box, from its leading and top
  // edges.
  Q_PROPERTY(double markerX READ markerX NOTIFY changed)
  Q_PROPERTY(double markerY READ markerY NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY changed)
  Q_PROPERTY(bool showsEarlier READ showsEarlier NOTIFY changed)
  Q_PROPERTY(QString curveValue READ curveValue NOTIFY changed)

 public:
  explicit NativeRelationshipSheetState(QObject* parent = nullptr);
  ~NativeRelationshipSheetState() override;

  QObject* host() const;
  void setHost(QObject* host);
  QObject* changes() { return &changes_; }
  QString title() const;
  QString bondText() const;
  QVariantList bondFill() const;
  QString styleLabel() const;
  QString coordinates() const;
  double markerX() const;
  double markerY() const;
  bool loading() const;
  bool failed() const;
  bool showsEmpty() const;
  bool showsEarlier() const;
  QString curveValue() const;
  // The curve's points, made again when a page brings a new curve.
  const std::vector<NativeRelationshipCurvePoint>& curvePoints() const { return curvePoints_; }
  NativeRelationshipSheetModel* model() const { return model_.get(); }

  Q_INVOKABLE void appear();
  Q_INVOKABLE void close();
  Q_INVOKABLE void earlier();
  Q_INVOKABLE void retry();

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();
  void curveChanged();

 private:
  void start();
  void modelChanged();
  void readCharacter();

  QPointer<QmlChatHost> host_;
  bool complete_ = false;
  std::unique_ptr<NativeRelationshipSheetModel> model_;
  NativeRelationshipChanges changes_;
  JSONValue character_;
  JSONValue::Array curve_;
  std::vector<NativeRelationshipCurvePoint> curvePoints_;
  bool characterPosted_ = false;
  ObserverSubscription modelSubscription_;
  ObserverSubscription storeSubscription_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

// The bond curve: one thin line over the points and a dot on the newest,
// in `color`, drawn from the sheet's points; no axes, labels or input.
class NativeRelationshipCurveItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(NativeRelationshipCurve)
  Q_PROPERTY(QObject* sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit NativeRelationshipCurveItem(QQuickItem* parent = nullptr);

  QObject* sheet() const;
  void setSheet(QObject* sheet);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

  void paint(QPainter* painter) override;

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 Q_SIGNALS:
  void sheetChanged();
  void colorChanged();

 private:
  QPointer<NativeRelationshipSheetState> sheet_;
  QMetaObject::Connection connection_;
  QColor color_ = Qt::black;
};

}  // namespace kw
