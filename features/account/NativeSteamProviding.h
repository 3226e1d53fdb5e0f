#pragma once

#include <string>

#include "support/async/Task.h"

namespace kw {

// How the account facade uses a Steam client: start it, ask it for a web
// API ticket for the hosted account's identity, and shut it down.
class NativeSteamProviding {
 public:
  virtual ~NativeSteamProviding() = default;

  virtual Task<void> start() = 0;
  virtual Task<std::string> webAPITicket(std::string identity) = 0;
  virtual Task<void> shutdown() = 0;
};

}  // namespace kw
