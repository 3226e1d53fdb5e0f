#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// One device of the account, as the device list answers it.
struct PairedDevice {
  // The kinds of device an account knows; a string outside them, in any
  // letter case, is a JSON reading error.
  enum class Platform { macos, windows, ios, android };

  std::string deviceId;
  Platform platform = Platform::macos;
  std::string label;
  std::int64_t createdAt = 0;
  std::int64_t expiresAt = 0;
  bool revoked = false;

  const std::string& id() const noexcept { return deviceId; }

  static bool validLabel(std::string_view label);
  static Platform readPlatform(const JSONValue& value, const std::string& path);
  static std::string_view rawValue(Platform platform);

  // "invalid_chat_wire" (member set), JSONRecordError (kinds),
  // "invalid_pairing_response" (a value breaks its rule).
  static PairedDevice read(const JSONValue& value);

  friend bool operator==(const PairedDevice&, const PairedDevice&) = default;
};

// One page of the account's devices; a null cursor ends the list.
struct PairedDevicePage {
  std::vector<PairedDevice> items;
  std::optional<std::string> nextCursor;

  static PairedDevicePage read(const JSONValue& value);
  friend bool operator==(const PairedDevicePage&, const PairedDevicePage&) = default;
};

// The answer to revoking one device; `revoked` is always true.
struct DeviceRevokeReceipt {
  std::string deviceId;
  bool revoked = true;

  static DeviceRevokeReceipt read(const JSONValue& value);
  friend bool operator==(const DeviceRevokeReceipt&, const DeviceRevokeReceipt&) = default;
};

}  // namespace kw
