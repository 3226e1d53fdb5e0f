#include "app/settings/NativeCompanionDevicesModel.h"

#include <algorithm>
#include <utility>

#include "features/devicehost/NativeCompanionPairingQRCode.h"
#include "store/NativeDeviceControl.h"
#include "store/NativeSettingsStore.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationCheck.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/CaughtError.h"

namespace kw {

namespace {

constexpr std::int64_t kPageSize = 30;
constexpr std::string_view kFailureEvent = "client.companion_pairing.failed";


// The failure's own description, as the page keeps it.
std::string describe(const std::exception_ptr& error) {
  return readCaught<std::exception>(error, [](const std::exception& e) { return std::string(e.what()); })
      .value_or("unknown");
}

Task<void> nothingToDo() { co_return; }

}  // namespace

Task<void> NativeDevicePairingLifecycle::run(NativeDevicePairingLifecycle lifecycle) {
  // A task cancelled before its first step must not reach its owner.
  if (co_await isCancelled()) co_return;
  if (!lifecycle.isPresented) co_return;
  auto preparing = lifecycle.prepare();
  co_await preparing;
  for (;;) {
    if (co_await isCancelled()) co_return;
    try {
      co_await sleep(lifecycle.interval);
    } catch (const CancellationError&) {
      co_return;
    }
    if (co_await isCancelled()) co_return;
    auto polling = lifecycle.poll();
    co_await polling;
  }
}

NativeCompanionDevicesModel::NativeCompanionDevicesModel(NativeSettingsStore& store, Executor& main,
                                                         std::function<void(bool)> onReadinessChange)
    : store_(store), main_(main), onReadinessChange_(std::move(onReadinessChange)) {
  sync();
  storeSubscription_ = store_.onSettingsWillChange([this] { storeWillChange(); });
}

NativeCompanionDevicesModel::~NativeCompanionDevicesModel() {
  liveness_.invalidate();
  // The page went away: its tasks end at their next step without touching it.
  if (refreshTask_) refreshTask_.cancel();
  if (lifecycleTask_) lifecycleTask_.cancel();
  for (const TaskHandle<void>& task : actTasks_) task.cancel();
}

void NativeCompanionDevicesModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

void NativeCompanionDevicesModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    sync();
  });
}

void NativeCompanionDevicesModel::sync() {
  const NativeSettingsReading reading = store_.settingsReading();
  const bool flagChanged = reading.connected != connected_;
  const bool differs = flagChanged || reading.hasOfficial != hasOfficial_ || reading.brannockPresence != presence_ ||
                       reading.brannockOnStage != onStage_ || reading.bindingDeviceID != bindingDeviceID_;
  connected_ = reading.connected;
  hasOfficial_ = reading.hasOfficial;
  presence_ = reading.brannockPresence;
  onStage_ = reading.brannockOnStage;
  bindingDeviceID_ = reading.bindingDeviceID;
  if (differs) changed();
  if (flagChanged && appeared_) restartRefresh();
}

void NativeCompanionDevicesModel::setAppeared(bool appeared) {
  if (appeared == appeared_) return;
  appeared_ = appeared;
  if (appeared) {
    restartRefresh();
  } else if (refreshTask_) {
    refreshTask_.cancel();
    refreshTask_ = {};
  }
}

void NativeCompanionDevicesModel::restartRefresh() {
  if (refreshTask_) refreshTask_.cancel();
  refreshTask_ = spawnWhileAlive(main_, liveness_.token(), [this] { return refresh(); });
}

void NativeCompanionDevicesModel::applicationBecameActive() {
  if (appeared_) act(true, [] { return nothingToDo(); });
}

void NativeCompanionDevicesModel::readiness(bool ready) {
  if (onReadinessChange_) onReadinessChange_(ready);
}

void NativeCompanionDevicesModel::fail(const std::exception_ptr& error, std::string_view stage) {
  error_ = describe(error);
  store_.recordFailure("error", kFailureEvent, error, stage);
  changed();
}

Task<void> NativeCompanionDevicesModel::refresh() {
  auto alive = liveness_.token();
  if (!store_.settingsReading().connected) {
    readiness(false);
    co_return;
  }
  std::exception_ptr failure;
  try {
    auto controlling = store_.companionDeviceControl();
    std::shared_ptr<NativeDeviceControl> control = co_await controlling;
    if (!alive) co_return;
    endpoint_ = control->credential().endpoint;
    currentDeviceID_ = control->credential().deviceID;
    makeInvitation();
    changed();
    auto again = store_.companionDeviceControl();
    control = co_await again;
    auto reading = control->devices(kPageSize, std::nullopt);
    const PairedDevicePage page = co_await reading;
    if (!alive) co_return;
    if (co_await isCancelled()) co_return;
    devicePage_.apply(page, true);
    error_.clear();
    changed();
    readiness(true);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !alive) co_return;
  if (isCancellation(failure) || co_await isCancelled()) co_return;
  fail(failure, "refresh");
  readiness(false);
}

void NativeCompanionDevicesModel::act(bool refreshAfter, std::function<Task<void>()> operation) {
  if (busy_) return;
  busy_ = true;
  changed();
  std::erase_if(actTasks_, [](const TaskHandle<void>& task) { return task.isDone(); });
  actTasks_.push_back(spawnWhileAlive(main_, liveness_.token(), [this, refreshAfter, operation = std::move(operation)] {
    return runAct(refreshAfter, operation);
  }));
}

Task<void> NativeCompanionDevicesModel::runAct(bool refreshAfter, std::function<Task<void>()> operation) {
  auto alive = liveness_.token();
  std::exception_ptr failure;
  try {
    auto running = operation();
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (!failure) {
    if (refreshAfter) {
      auto reloading = refresh();
      co_await reloading;
      if (!alive) co_return;
    }
  } else if (!isCancellation(failure)) {
    fail(failure, "act");
    readiness(false);
  }
  busy_ = false;
  changed();
}

void NativeCompanionDevicesModel::loadMore() {
  if (!devicePage_.nextCursor) return;
  act(false, [this, cursor = *devicePage_.nextCursor] { return loadPage(cursor); });
}

Task<void> NativeCompanionDevicesModel::loadPage(std::string cursor) {
  auto alive = liveness_.token();
  auto controlling = store_.companionDeviceControl();
  std::shared_ptr<NativeDeviceControl> control = co_await controlling;
  auto reading = control->devices(kPageSize, cursor);
  const PairedDevicePage page = co_await reading;
  if (!alive) co_return;
  devicePage_.apply(page, false);
  changed();
}

void NativeCompanionDevicesModel::selectRevoke(const PairedDevice& device) {
  revokeSelection_ = device;
  changed();
}

void NativeCompanionDevicesModel::dismissRevoke() {
  if (!revokeSelection_) return;
  revokeSelection_.reset();
  changed();
}

void NativeCompanionDevicesModel::confirmRevoke() {
  if (!revokeSelection_) return;
  const std::string deviceID = revokeSelection_->deviceId;
  revokeSelection_.reset();
  changed();
  act(true, [this, deviceID] { return store_.revokeDeviceConnection(deviceID); });
}

void NativeCompanionDevicesModel::showDetails(const std::string& deviceID) {
  detailDeviceID_ = deviceID;
  changed();
}

void NativeCompanionDevicesModel::closeDetails() {
  if (!detailDeviceID_) return;
  detailDeviceID_.reset();
  changed();
}

std::vector<PairedDevice> NativeCompanionDevicesModel::rows() const {
  return NativeDevicePage::orderedDevices(devicePage_.items, currentDeviceID_);
}

std::optional<std::string> NativeCompanionDevicesModel::footerWarning() const {
  if (!connected_) return NativeDevicePage::readableError("backend_not_connected");
  if (!error_.empty()) return NativeDevicePage::readableError(error_);
  return std::nullopt;
}

std::string NativeCompanionDevicesModel::detailLine(const PairedDevice& device) const {
  const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(main_.clock().wallNow());
  return NativeDevicePage::detailLine(device, devicePage_.items, now.time_since_epoch().count());
}

std::string NativeCompanionDevicesModel::badge() const {
  return NativeDevicePage::thisDeviceBadge(presence_, onStage_, bindingDeviceID_);
}

// --- Pairing ---

void NativeCompanionDevicesModel::setPairingPresented(bool presented) {
  if (presented == pairingPresented_) return;
  pairingPresented_ = presented;
  changed();
  // Keyed on the flag: a change ends the running task (dropping what it
  // was waiting for) and starts the next, which ends at once on closing.
  if (lifecycleTask_) lifecycleTask_.cancel();
  NativeDevicePairingLifecycle lifecycle;
  lifecycle.isPresented = presented;
  lifecycle.interval = std::chrono::seconds(3);
  lifecycle.prepare = [this] { return createChallenge(); };
  lifecycle.poll = [this] { return pollPairing(); };
  lifecycleTask_ = spawn(main_, NativeDevicePairingLifecycle::run(std::move(lifecycle)));
}

void NativeCompanionDevicesModel::toggleCode() {
  showsCode_ = !showsCode_;
  changed();
}

NativeCompanionDevicesModel::SheetState NativeCompanionDevicesModel::sheetState() const {
  if (!pairingPresented_) return SheetState::closed;
  if (challenge_) return pendingRequest() ? SheetState::asking : SheetState::waiting;
  return busy_ ? SheetState::creating : SheetState::failed;
}

std::optional<PairingChallengeStatus::Request> NativeCompanionDevicesModel::pendingRequest() const {
  if (request_ && request_->state == PairingReceipt::State::pending) return request_;
  return std::nullopt;
}

std::string NativeCompanionDevicesModel::codeText() const {
  return challenge_ ? challenge_->challengeId + " " + challenge_->code : std::string();
}

void NativeCompanionDevicesModel::makeInvitation() {
  std::optional<std::pair<std::string, std::string>> key;
  if (challenge_ && endpoint_) key.emplace(*endpoint_, challenge_->challengeId);
  if (key == invitationKey_) return;
  invitationKey_ = key;
  invitation_.reset();
  qrCode_.reset();
  if (!key) return;
  // Made once per challenge: the view draws the same bitmap on every frame.
  invitation_ = NativeCompanionPairingQRCode::payload(*endpoint_, challenge_->challengeId, challenge_->code);
  if (auto image = NativeCompanionPairingQRCode::image(*endpoint_, challenge_->challengeId, challenge_->code)) {
    qrCode_ = std::make_shared<const NativeGrayBitmap>(std::move(*image));
  }
}

Task<void> NativeCompanionDevicesModel::createChallenge() {
  auto alive = liveness_.token();
  challenge_.reset();
  request_.reset();
  showsCode_ = false;
  error_.clear();
  busy_ = true;
  makeInvitation();
  changed();
  std::exception_ptr failure;
  try {
    auto controlling = store_.companionDeviceControl();
    std::shared_ptr<NativeDeviceControl> control = co_await controlling;
    if (!alive) co_return;
    endpoint_ = control->credential().endpoint;
    changed();
    auto again = store_.companionDeviceControl();
    control = co_await again;
    auto creating = control->createPairingChallenge();
    PairingChallenge made = co_await creating;
    if (!alive) co_return;
    if (!(co_await isCancelled())) {
      challenge_ = std::move(made);
      makeInvitation();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure && !isCancellation(failure) && !(co_await isCancelled())) {
    fail(failure, "create_challenge");
    readiness(false);
  }
  busy_ = false;
  changed();
}

Task<void> NativeCompanionDevicesModel::pollPairing() {
  auto alive = liveness_.token();
  if (busy_ || !challenge_) co_return;
  const std::string challengeID = challenge_->challengeId;
  std::exception_ptr failure;
  std::optional<PairingChallengeStatus> status;
  try {
    auto controlling = store_.companionDeviceControl();
    std::shared_ptr<NativeDeviceControl> control = co_await controlling;
    auto reading = control->pairingChallengeStatus(challengeID);
    status = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (co_await isCancelled()) co_return;
  if (failure) {
    // The poll goes on; a later success leaves the failure shown.
    if (!isCancellation(failure)) fail(failure, "poll_pairing");
    co_return;
  }
  const std::optional<PairingChallengeStatus::Request>& incoming = status->request;
  const bool completes = incoming && incoming->state == PairingReceipt::State::completed &&
                         (!request_ || request_->state != PairingReceipt::State::completed);
  request_ = incoming;
  changed();
  if (completes) {
    auto reloading = refresh();
    co_await reloading;
  }
}

void NativeCompanionDevicesModel::confirm(const PairingChallengeStatus::Request& request, bool approve) {
  act(true, [this, requestID = request.requestId, approve] { return sendConfirmation(requestID, approve); });
}

Task<void> NativeCompanionDevicesModel::sendConfirmation(std::string requestId, bool approve) {
  auto alive = liveness_.token();
  auto controlling = store_.companionDeviceControl();
  std::shared_ptr<NativeDeviceControl> control = co_await controlling;
  auto confirming = control->confirmPairing(requestId, approve);
  co_await confirming;
  if (!alive) co_return;
  request_.reset();
  changed();
}

}  // namespace kw
