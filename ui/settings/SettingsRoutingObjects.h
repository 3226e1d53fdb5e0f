#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "support/base/ObserverList.h"

namespace kw {

class NativeMemorySettingsModel;
class NativeModelRoutingModel;
class NativeSettingsViewModel;

// What the three sections below share: the settings window's model, found
// through `host` (the window's "settings" object), and a read of
// everything one turn after the store, the section's own model or the
// interface language changes, with `changed` only when something did.
class QmlSettingsSection : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY hostChanged)
  Q_PROPERTY(QVariantMap state READ state NOTIFY changed)

 public:
  explicit QmlSettingsSection(QObject* parent = nullptr);
  ~QmlSettingsSection() override;

  QObject* host() const { return host_; }
  void setHost(QObject* host);
  QVariantMap state() const { return state_; }

  void classBegin() override {}
  void componentComplete() override;

  // Reads everything again now (tests and the gallery skip the turn).
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void hostChanged();
  void changed();

 protected:
  NativeSettingsViewModel* window() const { return window_; }
  // Builds the section's model once the host is known.
  virtual void start(NativeSettingsViewModel& window) = 0;
  virtual QVariantMap read() const = 0;
  void schedule();

 private:
  QPointer<QObject> host_;
  NativeSettingsViewModel* window_ = nullptr;
  QVariantMap state_;
  bool posted_ = false;
  bool complete_ = false;
  ObserverSubscription storeSubscription_;
  ObserverSubscription languageSubscription_;
};

// The routes sheet's content: `state` holds "title" and, under "rows", one
// map per task id (title, summary, the draft, its flags, the provider
// options). `ids` lists the tasks in order and never changes, so a view
// that repeats over it keeps its rows (and the focus of their fields)
// while the drafts change. The sheet's flags follow from the rows. The
// drafts live as long as this object.
class NativeModelRouting : public QmlSettingsSection {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList ids READ ids CONSTANT)

 public:
  explicit NativeModelRouting(QObject* parent = nullptr);
  ~NativeModelRouting() override;

  QStringList ids() const;
  NativeModelRoutingModel* model() const { return model_.get(); }

  Q_INVOKABLE void setExpanded(const QString& id, bool expanded);
  Q_INVOKABLE void setEnabled(const QString& id, bool enabled);
  Q_INVOKABLE void setProvider(const QString& id, const QString& provider);
  Q_INVOKABLE void setModel(const QString& id, const QString& model);
  Q_INVOKABLE void setBaseURL(const QString& id, const QString& baseURL);
  Q_INVOKABLE void save(const QString& id);

 protected:
  void start(NativeSettingsViewModel& window) override;
  QVariantMap read() const override;

 private:
  std::unique_ptr<NativeModelRoutingModel> model_;
  ObserverSubscription modelSubscription_;
};

// The memory section: `state` holds "confirm", "busy", "buttonEnabled" and
// "failure" (empty: none). A new object is a new section: a new operation
// id and no failure.
class NativeMemorySection : public QmlSettingsSection {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeMemorySection(QObject* parent = nullptr);
  ~NativeMemorySection() override;

  NativeMemorySettingsModel* model() const { return model_.get(); }

  Q_INVOKABLE void requestClear();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void confirmClear();

 protected:
  void start(NativeSettingsViewModel& window) override;
  QVariantMap read() const override;

 private:
  std::unique_ptr<NativeMemorySettingsModel> model_;
};

// The organizing interval's radio group: `state` holds "title", "options"
// ([{value, label}]) and "selected" (the option's minutes, 0 for none).
class NativeOrganizingInterval : public QmlSettingsSection {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeOrganizingInterval(QObject* parent = nullptr);

  // Writes the choice at once through the store.
  Q_INVOKABLE void choose(double minutes);

 protected:
  void start(NativeSettingsViewModel&) override {}
  QVariantMap read() const override;
};

}  // namespace kw
