#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kw {

class JSONValue;

// One thing the character can do for the user beyond observing work. Every
// text field holds the zh-CN wording, which is also its catalog key: show it
// through L(), never directly.
struct OptionalCapability {
  struct SettingsTarget {
    std::optional<std::string> pane;   // settings pane to open; none: nothing to open
    std::optional<std::string> focus;  // row to focus within the pane
    bool operator==(const SettingsTarget&) const = default;
  };

  std::string id;
  std::string title;
  std::string summary;
  std::string example;
  std::string does;
  std::string sees;
  std::string off;
  std::string rowKind;      // "conversation", "connect" or "toggle"
  std::string stateSource;  // the state that tells whether it is on
  std::vector<std::string> platforms;
  std::optional<std::string> requiredCapability;  // none: always available on its platforms
  SettingsTarget settingsTarget;

  bool operator==(const OptionalCapability&) const = default;
};

struct OptionalCapabilityRegistry {
  std::int64_t schemaVersion = 0;
  std::vector<OptionalCapability> items;   // display order
  std::vector<OptionalCapability> offers;  // proposed to the user, never listed

  // The items that exist on `platform` and whose required capability, if
  // any, is in `capabilities`, in document order. Offers never take part.
  std::vector<OptionalCapability> available(const std::string& platform,
                                            const std::set<std::string>& capabilities) const;

  bool operator==(const OptionalCapabilityRegistry&) const = default;

  // Throws DocumentDecodingError.
  static OptionalCapabilityRegistry decode(const JSONValue& document);
};

}  // namespace kw
