#include "app/kelwick/NativeBuildInformation.h"

#include <string_view>

namespace kw {

JSONValue::Object NativeBuildInformation::information() {
  JSONValue::Object keys;
  const auto add = [&](std::string_view key, std::string_view value) {
    if (!value.empty()) keys.insert_or_assign(std::string(key), std::string(value));
  };
  add("CFBundleIdentifier", KW_BUILD_APPLICATION_ID);
  add("KelwickDistribution", KW_BUILD_DISTRIBUTION);
  add("KelwickReleaseChannel", KW_BUILD_RELEASE_CHANNEL);
  add("KelwickBackendEndpoint", KW_BUILD_BACKEND_ENDPOINT);
  add("KelwickGatewayEndpoint", KW_BUILD_GATEWAY_ENDPOINT);
  add("KelwickUpdateFeed", KW_BUILD_UPDATE_FEED);
  add("CFBundleShortVersionString", KW_BUILD_VERSION);
  add("CFBundleName", "Kelwick");
  return keys;
}

}  // namespace kw
