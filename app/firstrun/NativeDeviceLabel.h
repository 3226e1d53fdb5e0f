#pragma once

#include <filesystem>
#include <string>

namespace kw {

// The name a pairing request gives this computer, as its owner calls it:
// the pretty host name that the system's settings keep ("PRETTY_HOSTNAME"
// in /etc/machine-info), else the host name, else "Linux". Only the
// default of the device-name field; the user may change it there.
std::string nativeDeviceLabel(const std::filesystem::path& machineInfo = "/etc/machine-info");

// The "PRETTY_HOSTNAME" of a machine-info text (shell-style assignments,
// the value possibly quoted), trimmed; empty when it has none.
std::string nativePrettyHostname(std::string_view machineInfo);

}  // namespace kw
