#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "store/NativeDeviceControl.h"
#include "support/async/Sleep.h"

namespace kw::testing {

// The account's device plane as the devices page talks to it, scripted: a
// device list served in pages (the cursor is the offset as text), one
// pairing challenge with the request the next status read reports, and a
// failure code to throw per call name. Every call waits `delay` of virtual
// time and is recorded as its name and argument ("devices" with the cursor
// or "-", "challenge", "status" with the id, "confirm" with the request id
// and the approve flag, "revoke" with the device id).
class FakeDeviceControl final : public NativeDeviceControl {
 public:
  BackendConnectionCredential credentials{"https://devices.example.test/api/", "server-1", "account-1", "mac-0000001",
                                          "token"};
  std::vector<PairedDevice> list;
  // The page size the fake answers with; the page asks for 30.
  std::int64_t pageSize = 30;
  PairingChallenge nextChallenge{"AbCdEfGhIjKlMnOpQrSt_-", "12345678", 1'900'000'000'000};
  std::optional<PairingChallengeStatus::Request> statusRequest;
  // Call name to the failure code it throws.
  std::vector<std::pair<std::string, std::string>> failures;
  std::chrono::milliseconds delay{100};
  std::vector<std::string> calls;

  const BackendConnectionCredential& credential() const override { return credentials; }

  Task<PairedDevicePage> devices(std::int64_t limit, std::optional<std::string> cursor) override {
    calls.push_back("devices " + cursor.value_or("-"));
    co_await sleep(delay);
    failIf("devices");
    const std::size_t start = cursor ? std::stoul(*cursor) : 0;
    const std::size_t size = static_cast<std::size_t>(std::min(limit, pageSize));
    PairedDevicePage page;
    for (std::size_t i = start; i < list.size() && i < start + size; ++i) page.items.push_back(list[i]);
    if (start + size < list.size()) page.nextCursor = std::to_string(start + size);
    co_return page;
  }
  Task<PairingChallenge> createPairingChallenge() override {
    calls.push_back("challenge");
    co_await sleep(delay);
    failIf("challenge");
    co_return nextChallenge;
  }
  Task<PairingChallengeStatus> pairingChallengeStatus(std::string challengeId) override {
    calls.push_back("status " + challengeId);
    co_await sleep(delay);
    failIf("status");
    co_return PairingChallengeStatus{challengeId, nextChallenge.expiresAt, statusRequest};
  }
  Task<PairingReceipt> confirmPairing(std::string requestId, bool approve) override {
    calls.push_back("confirm " + requestId + (approve ? " true" : " false"));
    co_await sleep(delay);
    failIf("confirm");
    co_return PairingReceipt{requestId, approve ? PairingReceipt::State::approved : PairingReceipt::State::denied};
  }
  Task<void> revoke(std::string deviceId) {
    calls.push_back("revoke " + deviceId);
    co_await sleep(delay);
    failIf("revoke");
    for (PairedDevice& device : list) {
      if (device.deviceId == deviceId) device.revoked = true;
    }
  }

  std::size_t count(std::string_view prefix) const {
    std::size_t n = 0;
    for (const std::string& call : calls) n += call.starts_with(prefix);
    return n;
  }

 private:
  void failIf(std::string_view name) const {
    for (const auto& [call, code] : failures) {
      if (call == name) throw BackendFailure(code);
    }
  }
};

}  // namespace kw::testing
