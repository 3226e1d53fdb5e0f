#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/pairing/PairedDevice.h"
#include "support/json/JSONValue.h"

namespace kw {

// The devices of the account loaded so far, in the order the backend
// listed them, and the cursor of the next page (none once the last page
// has been read).
struct NativeDevicePageState {
  std::vector<PairedDevice> items;
  std::optional<std::string> nextCursor;

  // Merges one page: a device already listed (same id) is replaced where it
  // stands, a new one is appended; a reset starts from an empty list. The
  // cursor is always the page's, none included.
  void apply(const PairedDevicePage& page, bool reset);

  friend bool operator==(const NativeDevicePageState&, const NativeDevicePageState&) = default;
};

// The rules of the devices page, in the interface language
// (NativeLocalization::language()) and the user's time zone. Pure.
namespace NativeDevicePage {

// This computer first, then every other device, each group in list order.
std::vector<PairedDevice> orderedDevices(const std::vector<PairedDevice>& devices, std::string_view currentDeviceID);
// The creation day ("MMMd") of a device whose label another device of the
// list carries too, so that equal names can be told apart; none otherwise.
std::optional<std::string> duplicateLabelDate(const PairedDevice& device, const std::vector<PairedDevice>& devices);
// "macOS", "Windows", "iOS", "Android".
std::string platformName(PairedDevice::Platform platform);
// What the page shows for a failure text: never the text itself.
std::string readableError(std::string_view failure);
// "授权已撤销", else "已授权" while `nowMilliseconds` is before the expiry,
// else "授权已过期".
std::string status(const PairedDevice& device, std::int64_t nowMilliseconds);
// The second line of a row: platform, status and, for a shared label, the
// creation day, joined by " · ".
std::string detailLine(const PairedDevice& device, const std::vector<PairedDevice>& devices,
                       std::int64_t nowMilliseconds);
// The badge on this computer's row: "Brannock 在这里" when the presence
// names this computer and the character is not standing on its stage,
// else "这台电脑".
std::string thisDeviceBadge(const JSONValue& presence, bool onStage, const std::optional<std::string>& bindingDeviceID);
// The last eight characters of a device id (ids are ASCII; counted in
// UTF-16 units).
std::string shortDeviceID(std::string_view deviceID);
// A day in the medium date style, and a time of day in the short time
// style (the pairing code's expiry); empty for a time the calendar cannot
// hold.
std::string mediumDate(std::int64_t milliseconds);
std::string shortTime(std::int64_t milliseconds);

}  // namespace NativeDevicePage

}  // namespace kw
