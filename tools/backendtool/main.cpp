// kelwick-backend: the connection flows of one profile, one per run, so that
// each can be tried by hand against a backend (kelwick-fake-backend for one)
// and a keyring.
//
//   kelwick-backend --profile DIR --keychain-service NAME [--trust PEM] COMMAND
//     restore                  the session of the saved binding, or null
//     connect URL TOKEN        binds the profile and prints its session; with
//                              TOKEN "-" the token is the first line of
//                              standard input, kept out of the process list
//     pair INVITATION LABEL    asks to pair (INVITATION: JSON text or a file)
//     complete                 completes the pending pairing: null while pending
//     disconnect               removes this device's connection records
//     devices                  the first page of the account's devices
//
// The result is printed as JSON on standard output. A failure prints its
// code on standard error and exits with 1; a usage error exits with 2.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "backend/pairing/PairingInvitation.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/async/BlockOn.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"

namespace {

using namespace kw;

constexpr const char* kUsage =
    "usage: kelwick-backend --profile DIR --keychain-service NAME [--trust PEM]\n"
    "         restore | connect URL TOKEN|- | pair INVITATION LABEL | complete | disconnect | devices\n";

JSONValue strings(const std::vector<std::string>& items) {
  JSONValue::Array array;
  for (const std::string& item : items) array.emplace_back(item);
  return JSONValue(std::move(array));
}

// What a session shows of itself: its binding and capabilities. The token
// stays in the vault.
JSONValue sessionJSON(const NativeBackendConnection::Session& session) {
  if (!session) return JSONValue();
  std::vector<std::string> capabilities(session->capabilities().begin(), session->capabilities().end());
  return JSONValue::object({{"binding", session->binding().json()}, {"capabilities", strings(capabilities)}});
}

JSONValue connectionSessionJSON(const std::optional<ConnectionSession>& session) {
  if (!session) return JSONValue();
  return JSONValue::object({{"active", session->isActive()},
                            {"serverId", session->serverId()},
                            {"accountId", session->accountId()},
                            {"deviceId", session->deviceId()}});
}

JSONValue pageJSON(const PairedDevicePage& page) {
  JSONValue::Array items;
  for (const PairedDevice& device : page.items) {
    items.push_back(JSONValue::object({{"deviceId", device.deviceId},
                                       {"platform", PairedDevice::rawValue(device.platform)},
                                       {"label", device.label},
                                       {"createdAt", device.createdAt},
                                       {"expiresAt", device.expiresAt},
                                       {"revoked", device.revoked}}));
  }
  return JSONValue::object({{"items", JSONValue(std::move(items))},
                            {"nextCursor", page.nextCursor ? JSONValue(*page.nextCursor) : JSONValue()}});
}

PairingInvitation readInvitation(const std::string& argument) {
  std::string text = argument;
  std::error_code error;
  if (std::filesystem::is_regular_file(argument, error)) {
    std::ifstream in(argument, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return PairingInvitation::fromJSON(parseJSON(text));
}

Task<JSONValue> perform(NativeBackendConnection connection, std::vector<std::string> command,
                        HttpConfiguration configuration) {
  const std::string& verb = command.front();
  if (verb == "restore") {
    auto restore = connection.restore(configuration, std::nullopt);
    co_return sessionJSON(co_await restore);
  }
  if (verb == "connect") {
    auto connect = connection.connect(command[1], command[2], configuration, std::nullopt);
    co_return sessionJSON(co_await connect);
  }
  if (verb == "pair") {
    PairingInvitation invitation = readInvitation(command[1]);
    auto request = connection.pairing().request(invitation.endpoint, invitation.challengeId, invitation.code,
                                                command[2], configuration, std::nullopt);
    PairingReceipt receipt = co_await request;
    co_return JSONValue::object({{"requestId", receipt.requestId}, {"state", PairingReceipt::rawValue(receipt.state)}});
  }
  if (verb == "complete") {
    auto complete = connection.pairing().complete(configuration, std::nullopt);
    co_return connectionSessionJSON(co_await complete);
  }
  if (verb == "disconnect") {
    auto disconnect = connection.disconnectCurrentDevice();
    co_await disconnect;
    co_return JSONValue();
  }
  // devices
  auto made = connection.control(configuration, std::nullopt);
  std::shared_ptr<BackendControlClient> control = co_await made;
  if (!control) throw BackendFailure("session_missing");
  auto devices = control->devices(100, std::nullopt);
  co_return pageJSON(co_await devices);
}

// The token of "connect URL -": one line of standard input without its line
// feed. None when there is no token there.
std::optional<std::string> tokenFromInput() {
  std::string line;
  if (!std::getline(std::cin, line) || line.empty()) return std::nullopt;
  return line;
}

bool argumentsFit(const std::vector<std::string>& command) {
  if (command.empty()) return false;
  const std::string& verb = command.front();
  if (verb == "connect" || verb == "pair") return command.size() == 3;
  return command.size() == 1 && (verb == "restore" || verb == "complete" || verb == "disconnect" || verb == "devices");
}

}  // namespace

int main(int argc, char** argv) {
  std::string profile, service;
  HttpConfiguration configuration;
  std::vector<std::string> command;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--profile" || argument == "--keychain-service" || argument == "--trust") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (argument == "--profile") profile = value;
      if (argument == "--keychain-service") service = value;
      if (argument == "--trust") configuration.extraTrustedCertificates = value;
    } else {
      command.push_back(argument);
    }
  }
  if (profile.empty() || service.empty() || !argumentsFit(command)) {
    std::cerr << kUsage;
    return 2;
  }
  if (command.front() == "connect" && command[2] == "-") {
    std::optional<std::string> token = tokenFromInput();
    if (!token) {
      std::cerr << "error: connect: no token on standard input (expected one line holding the token)\n";
      return 1;
    }
    command[2] = std::move(*token);
  }
  try {
    std::string normal = std::filesystem::absolute(profile).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    const std::filesystem::path folder = normal;
    // The profile's lock file serialises adds to its items with the program,
    // which may run on the same profile; it lives in the profile folder.
    createPrivateDirectories(folder);
    auto vault = KeychainBackendStore::make(
        service, KeychainBackendStore::profileNamespace(folder.string()),
        std::make_shared<platform::SecretServiceItemStore>(platform::SecretServiceItemStore::lockFileOf(folder)));
    NativeBackendConnection connection(folder / "native-client", std::move(vault), nullptr);
    JSONValue result = blockOn(perform(std::move(connection), std::move(command), std::move(configuration)));
    std::cout << writeJSON(result) << "\n";
    return 0;
  } catch (const BackendFailure& failure) {
    std::cerr << failure.code() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << "\n";
  }
  return 1;
}
