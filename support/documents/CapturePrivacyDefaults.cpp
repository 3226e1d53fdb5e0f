#include "support/documents/CapturePrivacyDefaults.h"

#include "support/json/JSONRecordReader.h"

namespace kw {

CapturePrivacyDefaults CapturePrivacyDefaults::decode(const JSONValue& document) {
  JSONRecordReader root(document, "");
  CapturePrivacyDefaults defaults;
  defaults.schemaVersion = root.integer("schemaVersion");
  for (const JSONRecordReader& row : root.objects("applications")) {
    Application app;
    app.name = row.string("name");
    app.macBundleIds = row.strings("macBundleIds");
    app.windowsProcesses = row.strings("windowsProcesses");
    app.linuxAppIds = row.optionalStrings("linuxAppIds").value_or(std::vector<std::string>{});
    defaults.applications.push_back(std::move(app));
  }
  defaults.privateWindowTitleMarkers = root.strings("privateWindowTitleMarkers");
  return defaults;
}

}  // namespace kw
