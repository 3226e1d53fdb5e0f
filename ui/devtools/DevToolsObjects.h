#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>
#include <string>

#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"
#include "support/localization/NativeLanguage.h"
#include "ui/design/JSONTreeNode.h"

namespace kw {

class Executor;
class NativeCharacterLabModel;
class NativeDeveloperRuntimeActions;
class NativeDeveloperStore;
class NativeDeveloperToolsModel;
class NativeLiveParameterModel;
class NativeLogViewModel;
class NativeLogRecords;

// What every adapter of the developer tools shares: one `state` map read
// from its model, read again (once per turn of the event loop) when the
// model, the store or the interface language changes, and JSON trees that
// are made anew only when their value changes.
class QmlDevToolsObject : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap state READ state NOTIFY stateChanged)

 public:
  QmlDevToolsObject(NativeDeveloperStore& store, QObject* parent);
  ~QmlDevToolsObject() override;
  QVariantMap state() const { return state_; }

 Q_SIGNALS:
  void stateChanged();

 protected:
  virtual QVariantMap read() const = 0;
  // After each reading, for what an adapter publishes apart from `state`.
  virtual void didRead() {}
  void schedule();
  void refresh();
  // The tree of `value`, the same node while the value is unchanged.
  JSONTreeNode* tree(QPointer<JSONTreeNode>& kept, JSONValue& keptValue, const JSONValue& value);

  NativeDeveloperStore& store_;

 private:
  QVariantMap state_;
  bool posted_ = false;
  ObserverSubscription storeSubscription_;
  NativeLanguage::Subscription languageSubscription_;
};

// The log and diagnostics viewer.
class QmlLogView final : public QmlDevToolsObject {
  Q_OBJECT
  QML_ANONYMOUS
  // The two sections apart from `state`, as one list model
  // (NativeLogRecords) whose lines are made again only when a new document
  // arrives or the language changes.
  Q_PROPERTY(QObject* records READ records CONSTANT)

 public:
  QmlLogView(NativeDeveloperStore& store, Executor& main, QObject* parent);
  ~QmlLogView() override;

  Q_INVOKABLE void appear();
  Q_INVOKABLE void setLevel(const QString& level);
  Q_INVOKABLE void setCorrelationID(const QString& id);
  Q_INVOKABLE void submitCorrelation();
  Q_INVOKABLE void refreshLogs();
  Q_INVOKABLE void showRelated(const QString& id);
  Q_INVOKABLE void exportLogs();
  Q_INVOKABLE void askClear();
  Q_INVOKABLE void dismissClear();
  Q_INVOKABLE void confirmClear();
  Q_INVOKABLE void revealLogFile();
  // The tree of one record: `section` is "client" or "service".
  Q_INVOKABLE kw::JSONTreeNode* recordTree(const QString& section, int index);

  NativeLogViewModel& model() { return *model_; }
  QObject* records() const;

 private:
  QVariantMap read() const override;
  void didRead() override;
  std::unique_ptr<NativeLogViewModel> model_;
  NativeLogRecords* records_ = nullptr;
  // The open details' trees by record id, until the next document.
  std::map<std::string, QPointer<JSONTreeNode>> trees_;
};

// The agent run controls.
class QmlRuntimeActions final : public QmlDevToolsObject {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  QmlRuntimeActions(NativeDeveloperStore& store, Executor& main, QObject* parent);
  ~QmlRuntimeActions() override;
  Q_INVOKABLE void setSwitch(const QString& key, bool on);
  Q_INVOKABLE void setValue(const QString& key, double value);

 private:
  QVariantMap read() const override;
  std::unique_ptr<NativeDeveloperRuntimeActions> actions_;
};

// The live parameter lab.
class QmlLiveParameters final : public QmlDevToolsObject {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  QmlLiveParameters(NativeDeveloperStore& store, Executor& main, QObject* parent);
  ~QmlLiveParameters() override;
  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();
  Q_INVOKABLE void refreshParameters();
  Q_INVOKABLE void resetAll();
  Q_INVOKABLE void runTest(const QString& id);
  Q_INVOKABLE void select(const QString& id);
  Q_INVOKABLE void setValue(double value);
  Q_INVOKABLE void setHold(bool held);
  Q_INVOKABLE void setAssessment(const QString& value);
  Q_INVOKABLE void setDraft(const QString& text);
  Q_INVOKABLE void saveNote();

  NativeLiveParameterModel& model() { return *model_; }

 private:
  QVariantMap read() const override;
  std::unique_ptr<NativeLiveParameterModel> model_;
};

// The character lab.
class QmlCharacterLab final : public QmlDevToolsObject {
  Q_OBJECT
  QML_ANONYMOUS
  // The preview grid apart from `state`: its 80 cells are made again only
  // when the selection or the language changes, not at every slider step.
  Q_PROPERTY(QVariantList grid READ grid NOTIFY gridChanged)

 public:
  QmlCharacterLab(NativeDeveloperStore& store, Executor& main, QObject* parent);
  ~QmlCharacterLab() override;
  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();
  Q_INVOKABLE void preview(const QString& mood, const QString& intensity);
  Q_INVOKABLE void endPreview();
  Q_INVOKABLE void setStyleX(double value);
  Q_INVOKABLE void setStyleY(double value);
  Q_INVOKABLE void editingChanged(bool editing);

  NativeCharacterLabModel& model() { return *model_; }
  QVariantList grid() const { return grid_; }

 Q_SIGNALS:
  void gridChanged();

 private:
  QVariantMap read() const override;
  void didRead() override;
  std::unique_ptr<NativeCharacterLabModel> model_;
  QVariantList grid_;
};

// The developer window.
class QmlDeveloperWindow final : public QmlDevToolsObject {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  QmlDeveloperWindow(NativeDeveloperStore& store, Executor& main, QObject* parent);
  ~QmlDeveloperWindow() override;
  Q_INVOKABLE void appear();
  Q_INVOKABLE void select(const QString& workspace);
  Q_INVOKABLE void setLevel(const QString& level);
  Q_INVOKABLE void setCorrelationID(const QString& id);
  Q_INVOKABLE void setCharacterPatch(const QString& text);
  Q_INVOKABLE void refreshWorkspace();
  Q_INVOKABLE void applyCharacterPatch();
  Q_INVOKABLE void inspectRelated();
  Q_INVOKABLE void clearLogs();
  Q_INVOKABLE void revealLogs();
  Q_INVOKABLE void openProfileFolder();
  Q_INVOKABLE kw::JSONTreeNode* modelTree();
  Q_INVOKABLE kw::JSONTreeNode* extraTree();

  NativeDeveloperToolsModel& model() { return *model_; }

 private:
  QVariantMap read() const override;
  std::unique_ptr<NativeDeveloperToolsModel> model_;
  QPointer<JSONTreeNode> modelTree_;
  JSONValue modelTreeValue_;
  QPointer<JSONTreeNode> extraTree_;
  JSONValue extraTreeValue_;
};

// The sheets' entry, the context property "developerTools": each sheet
// asks it for its adapter, owned by the sheet's item and gone with it.
class QmlDeveloperTools final : public QObject {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  QmlDeveloperTools(NativeDeveloperStore& store, Executor& main, QObject* parent = nullptr);

  Q_INVOKABLE QObject* logView(QObject* owner);
  Q_INVOKABLE QObject* developerWindow(QObject* owner);
  Q_INVOKABLE QObject* runtimeActions(QObject* owner);
  Q_INVOKABLE QObject* liveParameters(QObject* owner);
  Q_INVOKABLE QObject* characterLab(QObject* owner);

 private:
  NativeDeveloperStore& store_;
  Executor& main_;
};

}  // namespace kw
