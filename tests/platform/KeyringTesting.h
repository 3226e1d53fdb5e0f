#pragma once

// For tests that use the real Secret Service: they run only inside
// tests/with-private-keyring, which sets KW_PRIVATE_KEYRING to the keyring's
// temporary folder, so that they can never reach the user's own keyring.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kw::testing {

inline bool insidePrivateKeyring() { return std::getenv("KW_PRIVATE_KEYRING") != nullptr; }

inline constexpr const char* kOutsidePrivateKeyring =
    "run through tests/with-private-keyring: these tests never use the user's own keyring";

// What a shell command prints on standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace kw::testing
