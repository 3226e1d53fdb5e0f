#pragma once

#include <string>

namespace kw::fake {

// A self-signed certificate for 127.0.0.1, ::1 and localhost with its key,
// made fresh at start so that nothing but the configuration that is handed
// the certificate trusts the server.
struct FakeCertificate {
  std::string certificatePEM;
  std::string privateKeyPEM;

  // Throws std::runtime_error when OpenSSL fails.
  static FakeCertificate make();
};

}  // namespace kw::fake
