#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "backend/transport/BackendBinding.h"
#include "backend/vault/BackendConnectionCredential.h"
#include "support/files/FileCalls.h"

namespace kw {

// "backend-disconnect.json": written before a disconnection removes its
// first record and removed after its last one. While it stands, the
// connection it names is being taken apart: whatever of it is left (the
// session token, the binding file, the connection credential) is removed
// before anything restores, connects or reads the credential, so that a
// disconnection stopped halfway never turns into a binding again.
//
// It names the connection by the credential's endpoint and identifiers and
// a SHA-256 digest of its token (never the token itself), and keeps the
// binding the profile was bound to, if any, for its session token. A
// credential saved later for another pairing or token does not match it.
// Blocking; the connection runs these on the worker pool.
class DisconnectMark {
 public:
  static constexpr const char* name = "backend-disconnect.json";
  static constexpr std::size_t sizeLimit = 16384;

  struct Record {
    std::string endpoint;
    std::string serverID;
    std::string accountID;
    std::string deviceID;
    std::string tokenSHA256;
    std::optional<BackendBinding> binding;

    static Record of(const BackendConnectionCredential& credential, std::optional<BackendBinding> binding);
    // The same credential: endpoint, identifiers and token.
    bool names(const BackendConnectionCredential& credential) const;
    // A binding of the same connection (its generation may differ).
    bool names(const BackendBinding& saved) const;
  };

  explicit DisconnectMark(std::filesystem::path folder, FileCalls& calls = FileCalls::system())
      : folder_(std::move(folder)), calls_(&calls) {}

  std::filesystem::path path() const { return folder_ / name; }
  // Through the binding file's gate: a refused entry throws BackendFailure
  // "invalid_saved_binding", a record that does not decode the JSON
  // reader's error; none when there is no file.
  std::optional<Record> read() const;
  // Atomic and private from its creation, in a folder made 0700.
  void write(const Record& record) const;
  // A mark already gone is no error.
  void remove() const;

 private:
  std::filesystem::path folder_;
  FileCalls* calls_;
};

}  // namespace kw
