#pragma once

#include <systemd/sd-bus.h>

#include <string>
#include <vector>

namespace kw::platform {

enum class BusKind { user, system };

// Opens a bus client: at `address` ("unix:path=..."), or, when it is empty,
// the user's session bus or the system bus. Answers 0 or a negative errno;
// `bus` is left null on failure.
int openBus(sd_bus** bus, const std::string& address, BusKind kind);

// Handles the bus's messages until `wake` becomes readable (true) or the
// bus goes away (false).
bool serveUntilWoken(sd_bus* bus, int wake);

// The same for several buses on one thread: until `wake` becomes readable
// (true) or every bus has gone away (false). A bus that goes away is
// dropped from `buses` (set to null); the caller still owns it.
bool serveUntilWoken(std::vector<sd_bus*>& buses, int wake);

}  // namespace kw::platform
