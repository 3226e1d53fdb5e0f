#include "features/account/NativeOfficialClientIdentity.h"

#include <string_view>
#include <utility>

namespace kw {

namespace {

std::string textKey(const JSONValue::Object& information, std::string_view key, std::string_view fallback) {
  const auto found = information.find(key);
  if (found == information.end() || found->second.string() == nullptr) return std::string(fallback);
  return *found->second.string();
}

}  // namespace

NativeOfficialClientIdentity NativeOfficialClientIdentity::fromBuild(const JSONValue::Object& information,
                                                                     std::string distribution, std::string arch) {
  return NativeOfficialClientIdentity{textKey(information, "CFBundleShortVersionString", "0.0.0"),
                                      std::move(distribution), textKey(information, "KelwickReleaseChannel", "local"),
                                      "linux", std::move(arch)};
}

JSONValue NativeOfficialClientIdentity::json() const {
  return JSONValue::object({{"version", version},
                            {"distribution", distribution},
                            {"releaseChannel", releaseChannel},
                            {"platform", platform},
                            {"arch", arch}});
}

}  // namespace kw
