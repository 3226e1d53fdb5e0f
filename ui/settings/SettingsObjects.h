#pragma once

#include <QObject>
#include <QString>

#include "support/base/ObserverList.h"

namespace kw {

class NativeSettingsNavigation;

// The settings window's navigation as its root view reads it: the selected
// pane (its raw value and its title in the interface language), the row of
// the last request and the request counter. The navigation announces a
// change before it happens, so the values are read again on the next turn
// of the event loop and `changed` fires once then. Main thread only; the
// navigation outlives it.
class QmlSettingsRoot final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString pane READ pane NOTIFY changed)
  Q_PROPERTY(QString paneTitle READ paneTitle NOTIFY changed)
  // The row a caller asked to be shown ("debug.activitySamplingEnabled");
  // empty when the last request named none.
  Q_PROPERTY(QString focusRow READ focusRow NOTIFY changed)
  Q_PROPERTY(int focusRequest READ focusRequest NOTIFY changed)

 public:
  explicit QmlSettingsRoot(NativeSettingsNavigation& navigation, QObject* parent = nullptr);
  ~QmlSettingsRoot() override;

  QString pane() const { return pane_; }
  QString paneTitle() const { return paneTitle_; }
  QString focusRow() const { return focusRow_; }
  int focusRequest() const { return focusRequest_; }

 Q_SIGNALS:
  void changed();

 private:
  void schedule();
  void refresh();

  NativeSettingsNavigation& navigation_;
  QString pane_;
  QString paneTitle_;
  QString focusRow_;
  int focusRequest_ = 0;
  bool posted_ = false;
  ObserverSubscription navigationSubscription_;
  ObserverSubscription languageSubscription_;
};

}  // namespace kw
