#pragma once

#include <optional>
#include <string>

#include "support/async/Clock.h"

namespace kw {

// What the owner of a connection hands the sessions it makes. The sessions
// copy it; their fixed rules (no cookies, no .netrc, no redirects, http and
// https only, TLS verification always on, no proxy for loopback) are not
// settings.
struct HttpConfiguration {
  // A PEM file of certificates trusted in addition to the system's store;
  // empty for none.
  std::string extraTrustedCertificates;
  // Upper bounds on the idle and total limits of every session made from
  // this configuration, so that tests reach a limit quickly.
  std::optional<Clock::Duration> idleTimeoutLimit;
  std::optional<Clock::Duration> totalTimeoutLimit;
};

}  // namespace kw
