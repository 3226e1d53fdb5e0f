#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "store/NativePageCommands.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the connect step, the connection page and the sign-in card read of
// the store at one moment. A plain copy, read afresh on every use.
struct NativeConnectionReading {
  std::optional<std::string> error;
  bool starting = false;
  bool connectionBusy = false;
  // The bound backend answered with a profile still to be prepared or imported.
  bool inactiveProfile = false;
  // The inactive profile's session offers "profile.prepare" / "profile.import".
  bool emptyProfileCreation = false;
  bool zipProfileImport = false;
  // A profile of the earlier desktop edition was found for this user.
  bool hasLegacyProfile = false;
  // This build holds the keys that open such a profile.
  bool legacyProfileKeys = false;
  // The journal record of an unfinished profile import, as stored.
  std::optional<JSONValue> pendingProfileImport;
  std::optional<std::string> profileImportNotice;
  bool profileImporting = false;
  // The request id of the pairing that awaits approval.
  std::optional<std::string> pendingPairingID;
  // Catalog key of why the last pairing request was refused.
  std::optional<std::string> lastPairingRejection;
  // The code of the last failure to connect the saved or a new binding.
  std::optional<std::string> connectionFailureCode;
  // The edition has the maker's hosted endpoint / its account integration.
  bool officialEndpoint = false;
  bool officialIntegration = false;
  // The edition's hosted sign-in is the Steam one rather than the e-mail code.
  bool steamSignIn = false;
  // The hosted account's snapshot (the status snapshot's "cloud"); null when absent.
  JSONValue cloud;
};

// The store as the connect step's models see it: one reading, its
// will-change signal, the error they clear, the page commands, and the
// store's pairing, empty-profile and profile-import operations. Each
// operation guards itself (it does nothing while the store is busy or
// starting, as the store's own rules say), publishes its failure as the
// error and never throws. The store implements it; tests drive the models
// with a fake. Main executor only.
class NativeConnectionStore {
 public:
  virtual ~NativeConnectionStore() = default;

  virtual NativeConnectionReading connectionReading() const = 0;
  // Sent before any field of the reading changes.
  [[nodiscard]] virtual ObserverSubscription onConnectionWillChange(std::function<void()> observer) = 0;
  virtual NativePageCommands& pageCommands() = 0;
  // Setting a value also reports it.
  virtual void setError(std::optional<std::string> text) = 0;

  virtual Task<void> initializeEmptyBackendProfile() = 0;
  virtual Task<void> requestBackendPairing(std::string endpoint, std::string challengeId, std::string code,
                                           std::string label) = 0;
  virtual Task<void> completeBackendPairing() = 0;
  virtual Task<void> cancelBackendPairing() = 0;
  // The folder the user picks; none when the panel was cancelled or this
  // build cannot read old profiles (the error then says so).
  virtual Task<std::optional<std::filesystem::path>> chooseLegacyProfile() = 0;
  virtual Task<void> importLegacyProfile(std::filesystem::path source, bool replace) = 0;
  virtual Task<void> resumeProfileImport() = 0;
  virtual Task<void> abortProfileImport() = 0;
};

}  // namespace kw
