#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/base/CodedError.h"

// Reading the model's files. Every failure is a RigLoadError whose message
// is the one the user sees.
namespace kw::render {

class RigLoadError : public std::runtime_error, public CodedError {
 public:
  using std::runtime_error::runtime_error;
  std::string_view failureKind() const noexcept override { return "rigloaderror"; }
};

// The largest model settings and texture files read.
constexpr std::size_t kModelSettingsBytes = std::size_t{1} << 20;
constexpr std::size_t kModelTextureBytes = std::size_t{64} << 20;

// The folder of the settings file at `settingsPath`, ending in "/" (empty
// for a bare file name): what the names in the settings are relative to.
std::string modelDirectory(const std::string& settingsPath);

// The text "Cannot read model resource: " and the path.
[[noreturn]] void throwUnreadable(const std::string& path);

// The whole file at `path`, at most `maxBytes` long; a missing, oversized,
// linked or special file is unreadable.
std::string readModelFile(const std::string& path, std::size_t maxBytes);

// A file named by the model settings: a relative path inside the model
// folder. An absolute name or one that climbs out with ".." is refused as
// unreadable, so that a settings file cannot reach files elsewhere.
std::string readModelResource(const std::string& directory, const std::string& name, std::size_t maxBytes);

}  // namespace kw::render
