#pragma once

#include <string_view>

// The client documents as compiled into the program: the base64 text of each
// document's compact JSON, generated at build time from resources/client-data.
namespace kw::client_data_text {

extern const std::string_view catalog;
extern const std::string_view theme;
extern const std::string_view optionalCapabilities;
extern const std::string_view capturePrivacy;
extern const std::string_view onboardingOccupation;
extern const std::string_view distribution;

}  // namespace kw::client_data_text
