#pragma once

#include <string>

namespace kw::fake {

// A self-signed certificate for 127.0.0.1, ::1 and localhost with its key,
// made fresh at start so that nothing but the configuration that is handed
// the certificate trusts the server. It also names "backend.kelwick.test",
// which no resolver knows: the name under which tests reach the server
// through a proxy (loopback addresses are never reached through one).
struct FakeCertificate {
  std::string certificatePEM;
  std::string privateKeyPEM;

  // Throws std::runtime_error when OpenSSL fails.
  static FakeCertificate make();
};

}  // namespace kw::fake
