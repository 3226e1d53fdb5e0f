#include "character/render/RigResources.h"

#include <optional>
#include <system_error>

#include "support/files/CheckedFile.h"

namespace kw::render {

void throwUnreadable(const std::string& path) { throw RigLoadError("Cannot read model resource: " + path); }

std::string modelDirectory(const std::string& settingsPath) {
  const std::size_t slash = settingsPath.rfind('/');
  return slash == std::string::npos ? std::string() : settingsPath.substr(0, slash + 1);
}

std::string readModelFile(const std::string& path, std::size_t maxBytes) {
  std::error_code error;
  std::optional<std::string> bytes = kw::readCheckedFile(path, maxBytes, error);
  if (!bytes) throwUnreadable(path);
  return std::move(*bytes);
}

namespace {

bool staysInside(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = name.find('/', start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return name.find('\0') == std::string::npos;
}

}  // namespace

std::string readModelResource(const std::string& directory, const std::string& name, std::size_t maxBytes) {
  const std::string path = directory + name;
  if (!staysInside(name)) throwUnreadable(path);
  return readModelFile(path, maxBytes);
}

}  // namespace kw::render
