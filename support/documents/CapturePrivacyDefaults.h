#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class JSONValue;

// Applications and kinds of window that are never captured, read by OCR or
// saved. The document is shared by every client of the product family, so
// each application carries the identifiers of each platform.
struct CapturePrivacyDefaults {
  struct Application {
    std::string name;
    std::vector<std::string> macBundleIds;      // as the system reports them, mixed case allowed
    std::vector<std::string> windowsProcesses;  // executable names
    // Window classes, desktop-entry and Flatpak ids of the same application
    // on Linux. Other clients' documents may lack the key: absent is empty.
    std::vector<std::string> linuxAppIds;
    bool operator==(const Application&) const = default;
  };

  std::int64_t schemaVersion = 0;
  std::vector<Application> applications;
  std::vector<std::string> privateWindowTitleMarkers;

  bool operator==(const CapturePrivacyDefaults&) const = default;

  // Throws DocumentDecodingError. The document's "note" is not read.
  static CapturePrivacyDefaults decode(const JSONValue& document);
};

}  // namespace kw
