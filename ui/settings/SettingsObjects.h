#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "support/base/ObserverList.h"

namespace kw::platform {
class WindowSource;
}

namespace kw {

class Executor;
class NativeSettingsStore;
class NativeSettingsViewModel;
class NativeUserDefaults;

// The settings window's model as its QML reads it: the sidebar, the pane
// shown with the row highlighted, what each of the three built panes shows
// (`values`, texts in the interface language), the sheet with its flags,
// and the actions. Everything is read again one turn after the model, the
// navigation or the language changes, and each group's signal fires then,
// only when that group changed: a pane switch re-evaluates no binding of
// the values, and a new value rebuilds no sidebar button. The QML finds it as the context property "settings".
// Main thread only; the store and the executor outlive it.
class QmlSettingsModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString pane READ pane NOTIFY paneChanged)
  Q_PROPERTY(QString paneTitle READ paneTitle NOTIFY paneChanged)
  Q_PROPERTY(int viewGeneration READ viewGeneration NOTIFY viewGenerationChanged)
  // The row of the last request (kept after the focus pass); empty for none.
  Q_PROPERTY(QString focusRow READ focusRow NOTIFY paneChanged)
  Q_PROPERTY(QString highlightedRow READ highlightedRow NOTIFY highlightedRowChanged)
  // [{pane, title}], the panes listed, in sidebar order.
  Q_PROPERTY(QVariantList sidebar READ sidebar NOTIFY sidebarChanged)
  // Pane name to its badge ("2", "!"); panes without one are missing.
  Q_PROPERTY(QVariantMap badges READ badges NOTIFY badgesChanged)
  Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)
  // The open sheet's name; empty: none.
  Q_PROPERTY(QString sheet READ sheet NOTIFY sheetChanged)
  Q_PROPERTY(bool discardOpen READ discardOpen NOTIFY sheetChanged)
  Q_PROPERTY(bool closeEnabled READ closeEnabled NOTIFY sheetChanged)
  Q_PROPERTY(bool discardEnabled READ discardEnabled NOTIFY sheetChanged)

 public:
  QmlSettingsModel(NativeSettingsViewModel& model, QObject* parent = nullptr);
  ~QmlSettingsModel() override;

  // The window's model, for the sections built beside it.
  NativeSettingsViewModel& model() { return model_; }

  QString pane() const { return state_.value("pane").toString(); }
  QString paneTitle() const { return state_.value("paneTitle").toString(); }
  int viewGeneration() const { return state_.value("viewGeneration").toInt(); }
  QString focusRow() const { return state_.value("focusRow").toString(); }
  QString highlightedRow() const { return state_.value("highlightedRow").toString(); }
  QVariantList sidebar() const { return state_.value("sidebar").toList(); }
  QVariantMap badges() const { return state_.value("badges").toMap(); }
  QVariantMap values() const { return state_.value("values").toMap(); }
  QString sheet() const { return state_.value("sheet").toString(); }
  bool discardOpen() const { return state_.value("discardOpen").toBool(); }
  bool closeEnabled() const { return state_.value("closeEnabled").toBool(); }
  bool discardEnabled() const { return state_.value("discardEnabled").toBool(); }

  // The speech pane's "Allow…", for a permission kind ("microphone",
  // "accessibility"); set by the window's owner.
  std::function<void(const QString& kind)> onOpenPermissionGuide;
  // The general pane's "Open data folder": shows the profile folder in the
  // desktop's file manager; set by the window's owner.
  std::function<void()> onOpenDataFolder;
  // The desktop's windows, for the records pane's running applications;
  // set by the window's owner (none: no application is offered).
  platform::WindowSource* windowSource = nullptr;

  // The panes with models of their own build them over this.
  NativeSettingsViewModel& viewModel() const { return model_; }

  Q_INVOKABLE void selectPane(const QString& pane);
  // One control's change, written at once through the store.
  Q_INVOKABLE void setToggle(const QString& row, bool value);
  Q_INVOKABLE void setFlag(const QString& key, bool value);
  Q_INVOKABLE void setNumber(const QString& key, double value);
  Q_INVOKABLE void setText(const QString& key, const QString& value);
  Q_INVOKABLE void setNestedFlag(const QString& section, const QString& key, bool value);
  Q_INVOKABLE void setNestedNumber(const QString& section, const QString& key, double value);
  Q_INVOKABLE void setNestedText(const QString& section, const QString& key, const QString& value);
  Q_INVOKABLE void preview();
  Q_INVOKABLE void resolveAttention(const QString& row);
  Q_INVOKABLE void openPermissionGuide(const QString& kind);
  Q_INVOKABLE void openDataFolder();
  Q_INVOKABLE void openSheet(const QString& sheet);
  Q_INVOKABLE void closeSheet();
  Q_INVOKABLE void escapeSheet();
  Q_INVOKABLE void discardChanges();
  Q_INVOKABLE void keepEditing();
  // The texts beside the sliders and the stepper, for values being dragged.
  Q_INVOKABLE static QString percentText(double value);
  Q_INVOKABLE static QString silenceText(double minutes);

  // Reads everything again now (tests and the gallery call it to skip the
  // turn the adapter waits).
  void refresh();

 Q_SIGNALS:
  void paneChanged();
  void viewGenerationChanged();
  void highlightedRowChanged();
  void sidebarChanged();
  void badgesChanged();
  void valuesChanged();
  void sheetChanged();
  // The focus pass asks for the row to be brought to the pane's centre.
  void scrollRequested(const QString& row, bool animated);

 private:
  void schedule();
  QVariantMap read() const;

  NativeSettingsViewModel& model_;
  QVariantMap state_;
  bool posted_ = false;
  ObserverSubscription modelSubscription_;
  ObserverSubscription navigationSubscription_;
  ObserverSubscription languageSubscription_;
};

}  // namespace kw
