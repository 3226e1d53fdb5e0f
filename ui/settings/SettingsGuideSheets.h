#pragma once

#include <QObject>
#include <memory>

#include "support/base/ObserverList.h"

namespace kw {

class Executor;
class NativeAISharingConsentState;
class NativeAISharingConsentStore;
class NativeCapabilitiesStore;
class NativeOptionalCapabilitiesState;
class SettingsView;

// The settings window's "sharing" and "capabilities" sheets: the AI-sharing
// card and the optional-capabilities page of the first run, for the sheet
// host's QML (the context property "guideSheets"). A capability that leads
// into a settings pane closes its sheet; the page opens on its list every
// time the sheet opens. Main thread only; lives as long as the view.
class QmlSettingsGuideSheets final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* sharing READ sharing CONSTANT)
  Q_PROPERTY(QObject* capabilities READ capabilities CONSTANT)

 public:
  QmlSettingsGuideSheets(SettingsView& view, NativeAISharingConsentStore& sharing,
                         NativeCapabilitiesStore& capabilities, Executor& main);
  ~QmlSettingsGuideSheets() override;

  QObject* sharing() const;
  QObject* capabilities() const;
  NativeOptionalCapabilitiesState& capabilitiesState() const { return *capabilities_; }

 private:
  std::unique_ptr<NativeAISharingConsentState> sharing_;
  std::unique_ptr<NativeOptionalCapabilitiesState> capabilities_;
  bool capabilitiesOpen_ = false;
  ObserverSubscription sheetSubscription_;
};

// Gives `view`'s sheets the AI-sharing card and the capabilities page over
// the two stores, which outlive the view, as the executor does.
QmlSettingsGuideSheets& installGuideSheets(SettingsView& view, NativeAISharingConsentStore& sharing,
                                           NativeCapabilitiesStore& capabilities, Executor& main);

}  // namespace kw
