#include "backend/pairing/PairedDevice.h"

#include <array>
#include <set>

#include "backend/chat/ChatWire.h"
#include "backend/pairing/PairingRules.h"
#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, 4> kPlatforms = {"macos", "windows", "ios", "android"};
constexpr std::size_t kPageLimit = 100;

}  // namespace

bool PairedDevice::validLabel(std::string_view label) { return PairingRules::label(label); }

PairedDevice::Platform PairedDevice::readPlatform(const JSONValue& value, const std::string& path) {
  const std::string word = readJSONString(value, path);
  for (std::size_t i = 0; i < kPlatforms.size(); ++i) {
    if (kPlatforms[i] == word) return static_cast<Platform>(i);
  }
  throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, path,
                        "\"" + word + "\" is not a device platform at " + path);
}

std::string_view PairedDevice::rawValue(Platform platform) { return kPlatforms[static_cast<std::size_t>(platform)]; }

PairedDevice PairedDevice::read(const JSONValue& value) {
  ChatWire::keys(value, {"deviceId", "platform", "label", "createdAt", "expiresAt", "revoked"});
  PairedDevice device;
  device.deviceId = PairingRules::string(value, "deviceId");
  device.platform = readPlatform(*value.find("platform"), "platform");
  device.label = PairingRules::string(value, "label");
  device.revoked = readJSONBool(*value.find("revoked"), "revoked");
  device.createdAt = PairingRules::integer(value, "createdAt");
  device.expiresAt = PairingRules::integer(value, "expiresAt");
  PairingRules::require(PairingRules::identifier(device.deviceId) && PairingRules::label(device.label) &&
                        PairingRules::timestamp(device.createdAt) && PairingRules::timestamp(device.expiresAt));
  return device;
}

PairedDevicePage PairedDevicePage::read(const JSONValue& value) {
  ChatWire::keys(value, {"items", "nextCursor"});
  PairedDevicePage page;
  for (const JSONValue& item : expectJSONArray(*value.find("items"), "items")) {
    page.items.push_back(PairedDevice::read(item));
  }
  const JSONValue& cursor = *value.find("nextCursor");
  if (!cursor.isNull()) page.nextCursor = readJSONString(cursor, "nextCursor");
  std::set<std::string> ids;
  for (const PairedDevice& device : page.items) ids.insert(device.deviceId);
  PairingRules::require(page.items.size() <= kPageLimit && ids.size() == page.items.size() &&
                        (!page.nextCursor || PairingRules::cursor(*page.nextCursor)));
  return page;
}

DeviceRevokeReceipt DeviceRevokeReceipt::read(const JSONValue& value) {
  ChatWire::keys(value, {"deviceId", "revoked"});
  DeviceRevokeReceipt receipt;
  receipt.deviceId = PairingRules::string(value, "deviceId");
  receipt.revoked = readJSONBool(*value.find("revoked"), "revoked");
  PairingRules::require(PairingRules::identifier(receipt.deviceId) && receipt.revoked);
  return receipt;
}

}  // namespace kw
