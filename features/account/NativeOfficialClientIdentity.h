#pragma once

#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// Who is asking, sent with the hosted account's requests: the build's
// version, edition word and release channel, and this machine's operating
// system and architecture.
struct NativeOfficialClientIdentity {
  std::string version;
  std::string distribution;
  std::string releaseChannel;
  std::string platform;
  std::string arch;

  // From the build's information keys: "CFBundleShortVersionString" when it
  // is text, else "0.0.0"; "KelwickReleaseChannel" when it is text, else
  // "local". The platform is always "linux"; `arch` is the machine's own.
  static NativeOfficialClientIdentity fromBuild(const JSONValue::Object& information, std::string distribution,
                                                std::string arch);

  // {"version", "distribution", "releaseChannel", "platform", "arch"}.
  JSONValue json() const;

  friend bool operator==(const NativeOfficialClientIdentity&, const NativeOfficialClientIdentity&) = default;
};

}  // namespace kw
