#include "app/settings/NativeCompanionDevicesModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;
using Platform = PairedDevice::Platform;
using State = PairingReceipt::State;
using Sheet = NativeCompanionDevicesModel::SheetState;

constexpr std::int64_t kFuture = 4'000'000'000'000;

PairedDevice device(std::string id, std::string label, Platform platform = Platform::ios) {
  return PairedDevice{std::move(id), platform, std::move(label), 1'700'000'000'000, kFuture, false};
}

std::vector<std::string> ids(const std::vector<PairedDevice>& devices) {
  std::vector<std::string> out;
  for (const PairedDevice& d : devices) out.push_back(d.deviceId);
  return out;
}

// The page over a fake store whose device control answers after 100 ms of
// virtual time; the account lists a phone, then this computer.
class CompanionDevicesTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeSettingsStore store;
  testing::FakeDeviceControl& control = *store.deviceControl;
  std::vector<bool> readiness;
  std::unique_ptr<NativeCompanionDevicesModel> model;

  void SetUp() override {
    store.reading.connected = true;
    control.list = {device("phone-12345678", "Phone"), device("mac-0000001", "This one", Platform::macos)};
    model = std::make_unique<NativeCompanionDevicesModel>(store, executor, [this](bool ready) {
      readiness.push_back(ready);
    });
  }
  void appear() {
    model->setAppeared(true);
    executor.advance(1s);
  }
  void setConnected(bool connected) {
    store.change([&](NativeSettingsReading& r) { r.connected = connected; });
  }
  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    for (const auto& failure : store.failures) {
      EXPECT_EQ(failure.event, "client.companion_pairing.failed");
      out.push_back(failure.stage);
    }
    return out;
  }
  // Opens the sheet and lets the challenge arrive.
  void openSheet() {
    model->setPairingPresented(true);
    executor.advance(100ms);
    ASSERT_TRUE(model->challenge());
  }
  static PairingChallengeStatus::Request request(State state) {
    return {"phone-new-0987654321", Platform::ios, "Anna's phone", "request-1", state};
  }
};

TEST_F(CompanionDevicesTest, aConnectedEmptyAccountShowsTheEmptyViewAndIsReady) {
  control.list.clear();
  appear();
  EXPECT_TRUE(model->showsEmpty());
  EXPECT_EQ(model->footerWarning(), std::nullopt);
  EXPECT_TRUE(model->addEnabled());
  EXPECT_EQ(readiness, (std::vector<bool>{true}));
  EXPECT_EQ(model->endpoint(), control.credentials.endpoint);
  EXPECT_EQ(model->currentDeviceID(), "mac-0000001");
}

TEST_F(CompanionDevicesTest, thisComputerIsListedFirstEvenWhenTheBackendListsItLast) {
  appear();
  EXPECT_EQ(ids(model->rows()), (std::vector<std::string>{"mac-0000001", "phone-12345678"}));
  EXPECT_TRUE(model->isCurrentDevice(model->rows()[0]));
  EXPECT_EQ(model->badge(), "这台电脑");
  store.change([](NativeSettingsReading& r) {
    r.brannockPresence = parseJSON(R"({"deviceId":"mac-0000001","surfaceRole":"desktop"})");
    r.bindingDeviceID = "mac-0000001";
  });
  executor.runUntilIdle();
  EXPECT_EQ(model->badge(), "Brannock 在这里");
}

TEST_F(CompanionDevicesTest, losingTheConnectionKeepsTheListAndDisablesAdding) {
  appear();
  setConnected(false);
  executor.advance(1s);
  EXPECT_EQ(model->devicePage().items.size(), 2u);
  EXPECT_FALSE(model->showsEmpty());
  EXPECT_FALSE(model->addEnabled());
  EXPECT_EQ(model->footerWarning(), "还没有连接，连上后会显示设备。");
  EXPECT_EQ(readiness, (std::vector<bool>{true, false}));
  EXPECT_TRUE(store.failures.empty());
}

TEST_F(CompanionDevicesTest, aChangeOfTheConnectedFlagDropsTheRunningRefresh) {
  model->setAppeared(true);
  executor.advance(50ms);
  ASSERT_EQ(control.count("devices"), 1u);
  setConnected(false);
  executor.advance(1s);
  EXPECT_TRUE(model->devicePage().items.empty());
  EXPECT_TRUE(model->error().empty());
  EXPECT_TRUE(store.failures.empty());
  EXPECT_EQ(readiness, (std::vector<bool>{false}));

  // Connected again: the new refresh publishes its own page.
  setConnected(true);
  executor.advance(1s);
  EXPECT_EQ(model->devicePage().items.size(), 2u);
}

TEST_F(CompanionDevicesTest, loadMorePagesThroughAndASecondPressWhileBusyIsDropped) {
  control.list.clear();
  for (int i = 0; i < 65; ++i) control.list.push_back(device("device-" + std::to_string(i), "D"));
  appear();
  EXPECT_EQ(model->devicePage().items.size(), 30u);
  model->loadMore();
  model->loadMore();
  EXPECT_TRUE(model->busy());
  executor.advance(1s);
  EXPECT_EQ(control.count("devices 30"), 1u);
  EXPECT_EQ(model->devicePage().items.size(), 60u);
  model->loadMore();
  executor.advance(1s);
  EXPECT_EQ(model->devicePage().items.size(), 65u);
  EXPECT_EQ(model->devicePage().nextCursor, std::nullopt);
  EXPECT_FALSE(model->busy());
  // No reload after a page: the list keeps all three pages.
  EXPECT_EQ(control.count("devices -"), 1u);
}

TEST_F(CompanionDevicesTest, failuresAreKeptReadablyAndLoggedOncePerFailureWithTheirStage) {
  control.failures = {{"devices", "http_error"}};
  appear();
  EXPECT_EQ(model->error(), "http_error");
  EXPECT_EQ(model->footerWarning(), "暂时读不到设备，请稍后再试。");
  EXPECT_FALSE(model->showsEmpty());
  EXPECT_EQ(readiness, (std::vector<bool>{false}));

  control.failures = {{"revoke", "invalid_pairing_input"}};
  model->selectRevoke(device("phone-12345678", "Phone"));
  model->confirmRevoke();
  executor.advance(1s);
  // No reload after a failed operation.
  EXPECT_EQ(control.count("devices"), 1u);
  EXPECT_EQ(model->error(), "invalid_pairing_input");
  EXPECT_EQ(stages(), (std::vector<std::string>{"refresh", "act"}));
  EXPECT_EQ(readiness, (std::vector<bool>{false, false}));
  EXPECT_FALSE(model->busy());

  // A later successful reload clears the failure.
  control.failures.clear();
  model->applicationBecameActive();
  executor.advance(1s);
  EXPECT_TRUE(model->error().empty());
  EXPECT_EQ(model->footerWarning(), std::nullopt);
}

TEST_F(CompanionDevicesTest, revokingAPhoneReloadsAndShowsItRevoked) {
  appear();
  model->selectRevoke(model->rows()[1]);
  model->dismissRevoke();
  executor.advance(1s);
  EXPECT_EQ(control.count("revoke"), 0u);

  model->selectRevoke(model->rows()[1]);
  model->confirmRevoke();
  EXPECT_EQ(model->revokeSelection(), std::nullopt);
  // Activation while the revocation runs is dropped.
  model->applicationBecameActive();
  executor.advance(1s);
  EXPECT_EQ(control.calls, (std::vector<std::string>{"devices -", "revoke phone-12345678", "devices -"}));
  EXPECT_TRUE(model->rows()[1].revoked);
  EXPECT_EQ(readiness, (std::vector<bool>{true, true}));
}

TEST_F(CompanionDevicesTest, revokingThisComputerEndsItsConnection) {
  appear();
  model->selectRevoke(model->rows()[0]);
  model->confirmRevoke();
  executor.advance(1s);
  EXPECT_EQ(control.calls, (std::vector<std::string>{"devices -", "revoke mac-0000001"}));
  EXPECT_FALSE(model->connected());
  EXPECT_EQ(model->footerWarning(), "还没有连接，连上后会显示设备。");
  EXPECT_EQ(model->devicePage().items.size(), 2u);
  EXPECT_FALSE(readiness.back());
}

// --- Pairing ---

TEST_F(CompanionDevicesTest, pollsComeThreeSecondsAfterTheChallengeAndAfterEachPollEnded) {
  appear();
  std::vector<std::chrono::milliseconds> polls;
  const auto start = executor.now();
  model->setPairingPresented(true);
  executor.advance(0ms);
  EXPECT_EQ(model->sheetState(), Sheet::creating);
  for (int step = 0; step < 100; ++step) {
    const std::size_t before = control.count("status");
    executor.advance(100ms);
    if (control.count("status") > before) {
      polls.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(executor.now() - start));
    }
  }
  EXPECT_EQ(model->sheetState(), Sheet::waiting);
  // Created at 0.1 s; each poll takes 0.1 s.
  EXPECT_EQ(polls, (std::vector<std::chrono::milliseconds>{3100ms, 6200ms, 9300ms}));
  model->setPairingPresented(false);
  const std::size_t sent = control.calls.size();
  executor.advance(60s);
  EXPECT_EQ(control.calls.size(), sent);
}

TEST_F(CompanionDevicesTest, theSheetAsksOnlyAboutAPendingRequestAndSkipsPollsWhileBusy) {
  appear();
  openSheet();
  struct Case {
    std::optional<State> state;
    Sheet sheet;
  };
  for (const Case& c : {Case{State::pending, Sheet::asking}, Case{State::approved, Sheet::waiting},
                        Case{State::denied, Sheet::waiting}, Case{std::nullopt, Sheet::waiting}}) {
    control.statusRequest = c.state ? std::optional(request(*c.state)) : std::nullopt;
    executor.advance(3100ms);
    EXPECT_EQ(model->sheetState(), c.sheet);
  }
  control.statusRequest = request(State::pending);
  executor.advance(3100ms);
  ASSERT_TRUE(model->pendingRequest());

  // Approving: the buttons go at once, no poll runs while it is busy, and
  // the list is reloaded.
  control.delay = 5s;
  const std::size_t polled = control.count("status");
  model->confirm(*model->pendingRequest(), true);
  executor.advance(9s);
  EXPECT_EQ(control.count("status"), polled);
  EXPECT_EQ(model->sheetState(), Sheet::waiting);
  executor.advance(2s);
  EXPECT_EQ(control.count("confirm request-1 true"), 1u);
  EXPECT_EQ(control.count("devices"), 2u);
}

TEST_F(CompanionDevicesTest, aCompletedRequestReloadsTheListOnce) {
  appear();
  openSheet();
  control.statusRequest = request(State::completed);
  control.list.push_back(device("phone-new-0987654321", "Anna's phone"));
  executor.advance(7s);
  EXPECT_EQ(control.count("status"), 2u);
  EXPECT_EQ(control.count("devices"), 2u);
  EXPECT_EQ(model->devicePage().items.size(), 3u);
  EXPECT_EQ(model->sheetState(), Sheet::waiting);
}

TEST_F(CompanionDevicesTest, aFailedPollKeepsPollingAndItsError) {
  appear();
  openSheet();
  control.failures = {{"status", "backend_unreachable"}};
  executor.advance(3100ms);
  EXPECT_EQ(model->error(), "backend_unreachable");
  control.failures.clear();
  control.statusRequest = request(State::pending);
  executor.advance(3100ms);
  EXPECT_EQ(model->sheetState(), Sheet::asking);
  EXPECT_EQ(model->error(), "backend_unreachable");
  EXPECT_EQ(stages(), (std::vector<std::string>{"poll_pairing"}));
  // A poll failure does not touch the readiness.
  EXPECT_EQ(readiness, (std::vector<bool>{true}));
}

TEST_F(CompanionDevicesTest, closingDuringAPollDropsItsResultAndSendsNothing) {
  appear();
  openSheet();
  control.statusRequest = request(State::pending);
  control.failures = {{"status", "http_error"}};
  executor.advance(3050ms);
  ASSERT_EQ(control.count("status"), 1u);
  model->setPairingPresented(false);
  executor.advance(30s);
  EXPECT_EQ(model->request(), std::nullopt);
  EXPECT_TRUE(model->error().empty());
  EXPECT_TRUE(store.failures.empty());
  EXPECT_EQ(control.count("status"), 1u);
  EXPECT_EQ(control.count("confirm"), 0u);
  EXPECT_TRUE(model->challenge());

  // Reopening starts afresh: a new challenge, no request, no code view.
  control.failures.clear();
  model->toggleCode();
  model->setPairingPresented(true);
  executor.advance(0ms);
  EXPECT_EQ(model->challenge(), std::nullopt);
  EXPECT_FALSE(model->showsCode());
  EXPECT_EQ(model->sheetState(), Sheet::creating);
  executor.advance(3200ms);
  EXPECT_EQ(control.count("challenge"), 2u);
  EXPECT_EQ(model->sheetState(), Sheet::asking);
}

TEST_F(CompanionDevicesTest, aFailedChallengeShowsTheErrorAndNothingIsPolled) {
  appear();
  control.failures = {{"challenge", "http_error"}};
  model->setPairingPresented(true);
  executor.advance(10s);
  EXPECT_EQ(model->sheetState(), Sheet::failed);
  EXPECT_FALSE(model->busy());
  EXPECT_EQ(model->error(), "http_error");
  EXPECT_EQ(control.count("status"), 0u);
  EXPECT_EQ(stages(), (std::vector<std::string>{"create_challenge"}));
  EXPECT_EQ(readiness, (std::vector<bool>{true, false}));
}

TEST_F(CompanionDevicesTest, theInvitationIsMadeOnlyFromAValidEndpoint) {
  appear();
  openSheet();
  ASSERT_TRUE(model->invitation());
  EXPECT_EQ(*model->invitation(),
            R"({"challengeId":"AbCdEfGhIjKlMnOpQrSt_-","code":"12345678","endpoint":"https:\/\/devices.example.test\/api\/"})");
  ASSERT_TRUE(model->qrCode());
  EXPECT_EQ(model->codeText(), "AbCdEfGhIjKlMnOpQrSt_- 12345678");

  // An endpoint no invitation can carry: no QR, no copy, the code stays.
  model->setPairingPresented(false);
  control.credentials.endpoint = "ftp://devices.example.test/";
  model->setPairingPresented(true);
  executor.advance(100ms);
  EXPECT_EQ(model->sheetState(), Sheet::waiting);
  EXPECT_EQ(model->invitation(), std::nullopt);
  EXPECT_EQ(model->qrCode(), nullptr);
  EXPECT_EQ(model->codeText(), "AbCdEfGhIjKlMnOpQrSt_- 12345678");
}

TEST_F(CompanionDevicesTest, aPageThatGoesAwayMidOperationIsNotTouched) {
  appear();
  model->setPairingPresented(true);
  model->applicationBecameActive();
  executor.advance(50ms);
  model.reset();
  executor.advance(10s);
  EXPECT_TRUE(store.failures.empty());
}

}  // namespace

}  // namespace kw
