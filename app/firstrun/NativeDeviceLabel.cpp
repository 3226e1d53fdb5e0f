#include "app/firstrun/NativeDeviceLabel.h"

#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string_view>

#include "support/text/Whitespace.h"

namespace kw {

namespace {

// machine-info is a few lines; a larger file is not one.
constexpr std::streamsize machineInfoLimit = 64 * 1024;

// A value as the shell would read it: quotes removed, backslash escapes
// inside double quotes and outside quotes resolved.
std::string unquote(std::string_view value) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        out += c;
      }
    } else if (c == '\\' && i + 1 < value.size()) {
      out += value[++i];
    } else if (quote == '"' && c == '"') {
      quote = 0;
    } else if (!quote && (c == '"' || c == '\'')) {
      quote = c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string nativePrettyHostname(std::string_view machineInfo) {
  std::string found;
  while (!machineInfo.empty()) {
    const std::size_t end = machineInfo.find('\n');
    std::string_view line = text::trimWhitespaces(machineInfo.substr(0, end));
    machineInfo = end == std::string_view::npos ? std::string_view() : machineInfo.substr(end + 1);
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    // The last assignment wins, as when the shell sources the file.
    if (line.starts_with(key)) found = unquote(line.substr(key.size()));
  }
  return std::string(text::trimWhitespacesAndNewlines(found));
}

std::string nativeDeviceLabel(const std::filesystem::path& machineInfo) {
  std::ifstream file(machineInfo, std::ios::binary);
  if (file) {
    std::string content;
    content.resize(static_cast<std::size_t>(machineInfoLimit) + 1);
    file.read(content.data(), machineInfoLimit + 1);
    if (file.gcount() <= machineInfoLimit) {
      content.resize(static_cast<std::size_t>(file.gcount()));
      std::string pretty = nativePrettyHostname(content);
      if (!pretty.empty()) return pretty;
    }
  }
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return name;
  return "Linux";
}

}  // namespace kw
