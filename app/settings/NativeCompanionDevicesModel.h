#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/NativeDevicePageState.h"
#include "backend/pairing/PairedDevice.h"
#include "backend/pairing/PairingRecords.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeSettingsStore;
struct NativeGrayBitmap;

// Ties the pairing challenge and its polling to the time the pairing sheet
// is shown: run once per opening or closing, it prepares (a new challenge)
// and then polls after every pause until it is cancelled. A plain value.
struct NativeDevicePairingLifecycle {
  bool isPresented = false;
  Clock::Duration interval = std::chrono::seconds(3);
  std::function<Task<void>()> prepare;
  std::function<Task<void>()> poll;

  // Ends at once when the sheet is closed. The first poll comes `interval`
  // after `prepare` ended, each next one `interval` after the previous poll
  // ended; a cancelled pause ends the task.
  static Task<void> run(NativeDevicePairingLifecycle lifecycle);
};

// The connected-devices section of the account pane and its pairing sheet,
// without a window: the devices of the account page by page, this
// computer's device id and endpoint, the busy guard every user operation
// runs under, the last failure, the revocation being confirmed, the open
// details, and the pairing sheet's challenge, request and code view. All
// traffic goes through the store's device control; nothing is kept on
// disk. Failures are written to the store's runtime log as
// "client.companion_pairing.failed" with their stage.
//
// The page's refresh is keyed on the connected flag: it runs when the page
// appears and again whenever the flag changes, and a change cancels the
// running refresh, whose result is then dropped. Main executor only; the
// store and the executor outlive it.
class NativeCompanionDevicesModel {
 public:
  // What the pairing sheet shows, from its flags.
  enum class SheetState { closed, creating, failed, waiting, asking };

  NativeCompanionDevicesModel(NativeSettingsStore& store, Executor& main,
                              std::function<void(bool)> onReadinessChange = {});
  ~NativeCompanionDevicesModel();
  NativeCompanionDevicesModel(const NativeCompanionDevicesModel&) = delete;
  NativeCompanionDevicesModel& operator=(const NativeCompanionDevicesModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // --- State ---
  bool connected() const noexcept { return connected_; }
  const NativeDevicePageState& devicePage() const noexcept { return devicePage_; }
  const std::string& currentDeviceID() const noexcept { return currentDeviceID_; }
  const std::optional<std::string>& endpoint() const noexcept { return endpoint_; }
  bool busy() const noexcept { return busy_; }
  // The last failure's own text; the page shows only its readable form.
  const std::string& error() const noexcept { return error_; }
  const std::optional<PairedDevice>& revokeSelection() const noexcept { return revokeSelection_; }
  const std::optional<std::string>& detailDeviceID() const noexcept { return detailDeviceID_; }
  bool pairingPresented() const noexcept { return pairingPresented_; }
  const std::optional<PairingChallenge>& challenge() const noexcept { return challenge_; }
  const std::optional<PairingChallengeStatus::Request>& request() const noexcept { return request_; }
  bool showsCode() const noexcept { return showsCode_; }

  // --- What the page derives ---
  // The rows in page order: this computer first.
  std::vector<PairedDevice> rows() const;
  bool isCurrentDevice(const PairedDevice& device) const { return device.deviceId == currentDeviceID_; }
  bool showsEmpty() const { return connected_ && devicePage_.items.empty() && error_.empty(); }
  bool addEnabled() const { return !busy_ && connected_; }
  // The footer's warning: the readable form of the failure, or of
  // "backend_not_connected" while not connected; none otherwise.
  std::optional<std::string> footerWarning() const;
  SheetState sheetState() const;
  // The request the sheet asks about: present only while it is pending.
  std::optional<PairingChallengeStatus::Request> pendingRequest() const;
  // The invitation text (JSON, sorted keys) and its QR code, made once per
  // challenge and endpoint; none when the three values do not form one.
  const std::optional<std::string>& invitation() const noexcept { return invitation_; }
  const std::shared_ptr<const NativeGrayBitmap>& qrCode() const noexcept { return qrCode_; }
  // "<challengeId> <code>"; empty without a challenge.
  std::string codeText() const;
  // A row's second line against the wall clock of the main executor.
  std::string detailLine(const PairedDevice& device) const;
  // The badge of this computer's row.
  std::string badge() const;
  // The endpoint line under the sheet's buttons: only for builds without
  // the maker's official integration.
  bool showsEndpoint() const { return !hasOfficial_; }

  // --- Operations ---
  // Reloads the first page (does not set `busy`). Never throws.
  Task<void> refresh();
  // Runs one user operation under the busy flag: dropped while busy; on
  // success the list is reloaded when asked; a failure is kept and logged.
  void act(bool refreshAfter, std::function<Task<void>()> operation);
  void loadMore();
  void selectRevoke(const PairedDevice& device);
  void dismissRevoke();
  // The dialog's "Revoke access".
  void confirmRevoke();
  void showDetails(const std::string& deviceID);
  void closeDetails();

  // --- Pairing ---
  void setPairingPresented(bool presented);
  void toggleCode();
  Task<void> createChallenge();
  Task<void> pollPairing();
  void confirm(const PairingChallengeStatus::Request& request, bool approve);

  // --- The view's side ---
  // The page is on screen: its first appearance refreshes.
  void setAppeared(bool appeared);
  // The application came to the front: while the page is on screen, a
  // reload under the busy flag.
  void applicationBecameActive();

 private:
  void storeWillChange();
  void sync();
  void restartRefresh();
  void changed();
  void fail(const std::exception_ptr& error, std::string_view stage);
  void readiness(bool ready);
  void makeInvitation();
  Task<void> runAct(bool refreshAfter, std::function<Task<void>()> operation);
  Task<void> loadPage(std::string cursor);
  Task<void> sendConfirmation(std::string requestId, bool approve);

  NativeSettingsStore& store_;
  Executor& main_;
  std::function<void(bool)> onReadinessChange_;

  bool connected_ = false;
  bool hasOfficial_ = false;
  JSONValue presence_;
  bool onStage_ = false;
  std::optional<std::string> bindingDeviceID_;
  NativeDevicePageState devicePage_;
  std::string currentDeviceID_;
  std::optional<std::string> endpoint_;
  bool busy_ = false;
  std::string error_;
  std::optional<PairedDevice> revokeSelection_;
  std::optional<std::string> detailDeviceID_;
  bool pairingPresented_ = false;
  std::optional<PairingChallenge> challenge_;
  std::optional<PairingChallengeStatus::Request> request_;
  bool showsCode_ = false;
  std::optional<std::string> invitation_;
  std::shared_ptr<const NativeGrayBitmap> qrCode_;
  std::optional<std::pair<std::string, std::string>> invitationKey_;

  bool appeared_ = false;
  bool syncPosted_ = false;
  TaskHandle<void> refreshTask_;
  TaskHandle<void> lifecycleTask_;
  std::vector<TaskHandle<void>> actTasks_;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  Liveness liveness_;
};

}  // namespace kw
