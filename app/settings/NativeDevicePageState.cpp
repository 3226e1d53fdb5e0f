#include "app/settings/NativeDevicePageState.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "app/design/BrannockText.h"
#include "store/NativeStore.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"

namespace kw {

void NativeDevicePageState::apply(const PairedDevicePage& page, bool reset) {
  if (reset) items.clear();
  for (const PairedDevice& device : page.items) {
    auto same = std::find_if(items.begin(), items.end(),
                             [&](const PairedDevice& listed) { return listed.deviceId == device.deviceId; });
    if (same != items.end()) {
      *same = device;
    } else {
      items.push_back(device);
    }
  }
  nextCursor = page.nextCursor;
}

namespace NativeDevicePage {

namespace {

// The backend's times are milliseconds below 2^53, which a double holds
// exactly; anything beyond is not a time the page formats.
constexpr std::int64_t kExactLimit = std::int64_t{1} << 53;

std::optional<double> exactMilliseconds(std::int64_t milliseconds) {
  if (milliseconds <= -kExactLimit || milliseconds >= kExactLimit) return std::nullopt;
  return static_cast<double>(milliseconds);
}

// One formatter per language and kind, per thread: ICU's are costly to make
// and not safe to share. The zone is ICU's default, the user's.
icu::DateFormat* formatter(std::string_view kind) {
  const std::string language = NativeLocalization::language();
  thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> cache;
  // The user's zone may change while the program runs.
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString zoneID;
  zone->getID(zoneID);
  std::string key = language + '\n' + std::string(kind) + '\n';
  zoneID.toUTF8String(key);
  if (auto found = cache.find(key); found != cache.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(language, status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<icu::DateFormat> made;
  if (kind == "MMMd") {
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(u"MMMd", status);
    if (U_FAILURE(status)) return nullptr;
    made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
  } else {
    made.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
  }
  if (!made) return nullptr;
  made->setTimeZone(*zone);
  return cache.emplace(key, std::move(made)).first->second.get();
}

std::string format(std::string_view kind, std::int64_t milliseconds) {
  const std::optional<double> time = exactMilliseconds(milliseconds);
  icu::DateFormat* dates = time ? formatter(kind) : nullptr;
  if (!dates) return "";
  icu::UnicodeString text;
  dates->format(*time, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::vector<PairedDevice> orderedDevices(const std::vector<PairedDevice>& devices, std::string_view currentDeviceID) {
  std::vector<PairedDevice> ordered = devices;
  std::stable_partition(ordered.begin(), ordered.end(),
                        [&](const PairedDevice& device) { return device.deviceId == currentDeviceID; });
  return ordered;
}

std::optional<std::string> duplicateLabelDate(const PairedDevice& device, const std::vector<PairedDevice>& devices) {
  const bool shared = std::any_of(devices.begin(), devices.end(), [&](const PairedDevice& other) {
    return other.deviceId != device.deviceId && text::canonicallyEqual(other.label, device.label);
  });
  if (!shared) return std::nullopt;
  return format("MMMd", device.createdAt);
}

std::string platformName(PairedDevice::Platform platform) {
  switch (platform) {
    case PairedDevice::Platform::macos: return L("macOS");
    case PairedDevice::Platform::windows: return L("Windows");
    case PairedDevice::Platform::ios: return L("iOS");
    case PairedDevice::Platform::android: return L("Android");
  }
  return L("macOS");
}

std::string readableError(std::string_view failure) {
  if (failure.find("not_connected") != std::string_view::npos ||
      failure.find("unavailable") != std::string_view::npos) {
    return L("还没有连接，连上后会显示设备。");
  }
  return L("暂时读不到设备，请稍后再试。");
}

std::string status(const PairedDevice& device, std::int64_t nowMilliseconds) {
  if (device.revoked) return L("授权已撤销");
  return nowMilliseconds < device.expiresAt ? L("已授权") : L("授权已过期");
}

std::string detailLine(const PairedDevice& device, const std::vector<PairedDevice>& devices,
                       std::int64_t nowMilliseconds) {
  std::string line = platformName(device.platform) + " · " + status(device, nowMilliseconds);
  if (std::optional<std::string> date = duplicateLabelDate(device, devices)) line += " · " + *date;
  return line;
}

std::string thisDeviceBadge(const JSONValue& presence, bool onStage, const std::optional<std::string>& bindingDeviceID) {
  const std::optional<NativeBrannockPresenceSummary> summary =
      NativeBrannockPresenceSummary::make(presence, bindingDeviceID);
  if (summary && summary->isThisDevice && !onStage) return L("Brannock 在这里");
  return L("这台电脑");
}

std::string shortDeviceID(std::string_view deviceID) {
  const std::u16string units = text::toUTF16(deviceID);
  if (units.size() <= 8) return std::string(deviceID);
  return text::toUTF8(std::u16string_view(units).substr(units.size() - 8));
}

std::string mediumDate(std::int64_t milliseconds) { return format("medium", milliseconds); }

std::string shortTime(std::int64_t milliseconds) {
  const std::optional<double> time = exactMilliseconds(milliseconds);
  return time ? brannockClock(JSONValue(*time)) : std::string();
}

}  // namespace NativeDevicePage

}  // namespace kw
