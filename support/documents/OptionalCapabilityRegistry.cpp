#include "support/documents/OptionalCapabilityRegistry.h"

#include <algorithm>

#include "support/json/JSONRecordReader.h"

namespace kw {
namespace {

std::vector<OptionalCapability> decodeList(const JSONRecordReader& root, std::string_view key) {
  std::vector<OptionalCapability> out;
  for (const JSONRecordReader& row : root.objects(key)) {
    OptionalCapability c;
    c.id = row.string("id");
    c.title = row.string("title");
    c.summary = row.string("summary");
    c.example = row.string("example");
    c.does = row.string("does");
    c.sees = row.string("sees");
    c.off = row.string("off");
    c.rowKind = row.string("rowKind");
    c.stateSource = row.string("stateSource");
    c.platforms = row.strings("platforms");
    c.requiredCapability = row.optionalString("requiredCapability");
    // The target object itself is required even when both members are null.
    JSONRecordReader target = row.object("settingsTarget");
    c.settingsTarget.pane = target.optionalString("pane");
    c.settingsTarget.focus = target.optionalString("focus");
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

std::vector<OptionalCapability> OptionalCapabilityRegistry::available(const std::string& platform,
                                                                      const std::set<std::string>& capabilities) const {
  std::vector<OptionalCapability> out;
  for (const OptionalCapability& c : items) {
    if (std::find(c.platforms.begin(), c.platforms.end(), platform) == c.platforms.end()) continue;
    if (c.requiredCapability && capabilities.count(*c.requiredCapability) == 0) continue;
    out.push_back(c);
  }
  return out;
}

OptionalCapabilityRegistry OptionalCapabilityRegistry::decode(const JSONValue& document) {
  JSONRecordReader root(document, "");
  OptionalCapabilityRegistry registry;
  registry.schemaVersion = root.integer("schemaVersion");
  registry.items = decodeList(root, "items");
  registry.offers = decodeList(root, "offers");
  return registry;
}

}  // namespace kw
