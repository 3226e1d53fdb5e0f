#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"
#include "ui/design/JSONTreeNode.h"

// A received JSON value handed from one page object to another through QML
// (a matter line, a batch detail, a correction) without a round trip
// through text.
Q_DECLARE_METATYPE(kw::JSONValue)

namespace kw {

class Executor;
class NativeActivityDetailModel;
class NativeCorrectionReceiptModel;
class NativeDetailStore;
class NativeMatterDetailModel;

// The JSON value a QML property holds: a JSONValue as another page object
// put it there, or a plain QML value (a map, a list, a string...) converted
// as JSON; null for anything else.
JSONValue nativeDetailJSON(const QVariant& value);

// What the detail pages need besides their models: the store they read and
// the executor their reads and operations run on. The QML finds it as the
// context property "detailHost". Main thread only; the store and the
// executor outlive it.
class QmlDetailHost final : public QObject {
  Q_OBJECT

 public:
  QmlDetailHost(NativeDetailStore& store, Executor& main, QObject* parent = nullptr);
  ~QmlDetailHost() override;

  NativeDetailStore& store() const { return store_; }
  Executor& executor() const { return main_; }

 private:
  NativeDetailStore& store_;
  Executor& main_;
};

// The report a detail page gives its embedding page when an operation
// starts and ends. It holds a plain function, so a report that comes after
// the QML objects went still reaches the navigation it was made for.
class QmlBusyReporter final : public QObject {
  Q_OBJECT

 public:
  explicit QmlBusyReporter(std::function<void(bool)> report, QObject* parent = nullptr)
      : QObject(parent), report_(std::move(report)) {}
  const std::function<void(bool)>& function() const { return report_; }
  Q_INVOKABLE void report(bool busy) const {
    if (report_) report_(busy);
  }

 private:
  std::function<void(bool)> report_;
};

// What every detail page object shares: the host the QML hands it, a model
// made once both the host and the object's own properties are set, and
// what the page shows as one map, `view`, rebuilt from the model in the
// interface language. A change is announced by `changed` once per turn of
// the executor, and only when the map changed; a language change rebuilds
// it at once.
class QmlDetailPage : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ANONYMOUS
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY hostChanged)
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)

 public:
  explicit QmlDetailPage(QObject* parent = nullptr);
  ~QmlDetailPage() override;

  QObject* host() const;
  void setHost(QObject* host);
  const QVariantMap& view() const { return view_; }

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void hostChanged();
  void changed();

 protected:
  QmlDetailHost* detailHost() const { return host_; }
  bool started() const { return started_; }
  // Makes the model; called once, when the host is set and the object is
  // complete.
  virtual void start(QmlDetailHost& host) = 0;
  // The map the page shows, from the model as it is now.
  virtual QVariantMap build() const = 0;
  // The model changed: the map is rebuilt later in this turn.
  void scheduleChanged();
  // Rebuilds the map now and announces it when it changed.
  void announce();

 private:
  void tryStart();

  QPointer<QmlDetailHost> host_;
  bool complete_ = false;
  bool started_ = false;
  bool posted_ = false;
  QVariantMap view_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

// The matter page over NativeMatterDetailModel: the matter's name, its
// record rows (the map's "rows": key, index, title, date, timeRange,
// accessibilityID) and whether the ask button is enabled.
class NativeMatterDetailState : public QmlDetailPage {
  Q_OBJECT
  QML_ELEMENT
  // The matter object the page was opened with; read once.
  Q_PROPERTY(QVariant line READ line WRITE setLine NOTIFY lineChanged)

 public:
  explicit NativeMatterDetailState(QObject* parent = nullptr);
  ~NativeMatterDetailState() override;

  QVariant line() const { return line_; }
  void setLine(const QVariant& line);
  NativeMatterDetailModel* model() const { return model_.get(); }

  Q_INVOKABLE void openRecord(int index);
  Q_INVOKABLE void ask();

 Q_SIGNALS:
  void lineChanged();

 protected:
  void start(QmlDetailHost& host) override;
  QVariantMap build() const override;

 private:
  QVariant line_;
  std::unique_ptr<NativeMatterDetailModel> model_;
  ObserverSubscription modelSubscription_;
};

// The activity record page over NativeActivityDetailModel, embedded by the
// record page that reads the record: its inputs change as that page reads
// (the record, then its matter and workline) while the page keeps its own
// state. Busy reports go to `busyReporter` (taken when it is set), the ask
// button to `askBrannock`.
class NativeActivityDetailState : public QmlDetailPage {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant detail READ detail WRITE setDetail NOTIFY inputsChanged)
  Q_PROPERTY(QVariant relatedMatter READ relatedMatter WRITE setRelatedMatter NOTIFY inputsChanged)
  Q_PROPERTY(QString projectName READ projectName WRITE setProjectName NOTIFY inputsChanged)
  Q_PROPERTY(QObject* busyReporter READ busyReporter WRITE setBusyReporter NOTIFY inputsChanged)

 public:
  explicit NativeActivityDetailState(QObject* parent = nullptr);
  ~NativeActivityDetailState() override;

  QVariant detail() const { return QVariant::fromValue(detail_); }
  void setDetail(const QVariant& detail);
  QVariant relatedMatter() const { return QVariant::fromValue(relatedMatter_); }
  void setRelatedMatter(const QVariant& matter);
  QString projectName() const { return projectName_; }
  void setProjectName(const QString& name);
  QObject* busyReporter() const { return reporter_; }
  void setBusyReporter(QObject* reporter);
  NativeActivityDetailModel* model() const { return model_.get(); }

  Q_INVOKABLE void openRelatedMatter();
  Q_INVOKABLE void ask();
  Q_INVOKABLE void openScreenshot(int index);
  Q_INVOKABLE void openAttachment(int index);
  // The JSON trees of the facts group and the operation receipt: the same
  // node while the value is unchanged; null without a page.
  Q_INVOKABLE kw::JSONTreeNode* factsTree();
  Q_INVOKABLE kw::JSONTreeNode* resultTree();

 Q_SIGNALS:
  void inputsChanged();
  // The ask button was pressed while the page was available.
  void askBrannock();

 protected:
  void start(QmlDetailHost& host) override;
  QVariantMap build() const override;

 private:
  void pushInputs();

  JSONValue detail_;
  JSONValue relatedMatter_;
  QString projectName_;
  QPointer<QObject> reporter_;
  std::function<void(bool)> report_;
  std::unique_ptr<NativeActivityDetailModel> model_;
  ObserverSubscription modelSubscription_;
  QPointer<JSONTreeNode> factsTree_;
  JSONValue factsTreeValue_;
  QPointer<JSONTreeNode> resultTree_;
  JSONValue resultTreeValue_;
};

// The correction receipt over NativeCorrectionReceiptModel, for any page
// that shows a correction (the chat timeline): summary, Undo or "已撤销",
// and the failure line. It runs its start task while it is on screen.
class NativeCorrectionReceiptState : public QmlDetailPage {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant correction READ correction WRITE setCorrection NOTIFY correctionChanged)

 public:
  explicit NativeCorrectionReceiptState(QObject* parent = nullptr);
  ~NativeCorrectionReceiptState() override;

  QVariant correction() const { return QVariant::fromValue(correction_); }
  void setCorrection(const QVariant& correction);
  NativeCorrectionReceiptModel* model() const { return model_.get(); }

  Q_INVOKABLE void press();

 Q_SIGNALS:
  void correctionChanged();

 protected:
  void start(QmlDetailHost& host) override;
  QVariantMap build() const override;

 private:
  JSONValue correction_;
  std::unique_ptr<NativeCorrectionReceiptModel> model_;
  ObserverSubscription modelSubscription_;
};

}  // namespace kw
