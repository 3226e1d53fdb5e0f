#pragma once

#include <QQuickWidget>
#include <functional>
#include <memory>

namespace kw {

class Executor;
class NativeConnectionStore;
class NativeOfficialSignInState;
class NativeSettingsStore;
class NativeSettingsViewModel;
class NativeCompanionDevicesModel;
class NativeUserDefaults;
class QmlCompanionDevices;
class QmlSettingsModel;

// The settings window's content: one QQuickWidget showing the root view
// (sidebar, pane area, sheets) over the settings window's model, watched by
// the UI probe. Its showing and hiding tell the model when the window is on
// screen. The store and the executor outlive it.
class SettingsView final : public QQuickWidget {
 public:
  SettingsView(NativeSettingsStore& store, Executor& main, std::shared_ptr<NativeUserDefaults> developerDefaults,
               QWidget* parent = nullptr);
  ~SettingsView() override;

  NativeSettingsViewModel& model() { return *model_; }
  QmlSettingsModel& settings() { return *settings_; }
  NativeCompanionDevicesModel& devices() { return *devices_; }
  QmlCompanionDevices& companionDevices() { return *companionDevices_; }
  // The account section's sign-in card, in a build with the maker's
  // integration: signs in through `store` by itself. Without it the
  // section has no card to show.
  void offerOfficialSignIn(NativeConnectionStore& store, Executor& main);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::unique_ptr<NativeSettingsViewModel> model_;
  std::unique_ptr<QmlSettingsModel> settings_;
  std::unique_ptr<NativeCompanionDevicesModel> devices_;
  std::unique_ptr<QmlCompanionDevices> companionDevices_;
  std::unique_ptr<NativeOfficialSignInState> officialSignIn_;
};

// Makes the settings window's QML module, Kelwick.Settings, and the design
// system's importable by an engine.
void prepareSettingsEngine(QQmlEngine& engine);

}  // namespace kw
