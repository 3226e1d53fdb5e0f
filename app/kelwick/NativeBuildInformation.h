#pragma once

#include "support/json/JSONValue.h"

namespace kw {

// The build's information keys, fixed when the program is configured:
// CFBundleIdentifier (the application id, KW_APPLICATION_ID),
// KelwickDistribution ("local" unless the build names another edition),
// KelwickReleaseChannel, KelwickBackendEndpoint, KelwickGatewayEndpoint,
// KelwickUpdateFeed, CFBundleShortVersionString, CFBundleName. A setting
// left empty is absent.
struct NativeBuildInformation {
  static JSONValue::Object information();
};

}  // namespace kw
