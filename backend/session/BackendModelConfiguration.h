#pragma once

#include <span>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// The wire format of the backend's model configuration: the fixed lists of
// routing and provider ids, and the checks of a change and of a view. Every
// check throws a BackendFailure with only a code ("invalid_domain_response"
// for members missing or extra, "invalid_model_configuration" for a value).
class BackendModelConfiguration {
 public:
  BackendModelConfiguration() = delete;

  static std::span<const std::string_view> routeIDs() noexcept;
  static std::span<const std::string_view> providerIDs() noexcept;

  // A change before it is sent. Besides the format, a change that carries a
  // provider key refuses a plain "http" server that is not on this machine:
  // the backend would hand the key to it unencrypted.
  static void validateFields(const JSONValue& value);
  // The view the backend answers with.
  static void validateView(const JSONValue& value);

};

}  // namespace kw
