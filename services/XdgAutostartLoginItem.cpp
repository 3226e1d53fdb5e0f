#include "services/XdgAutostartLoginItem.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "services/XdgConfigHome.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"

namespace kw {

namespace {

// One argument of an Exec line: quoted, with the characters the desktop's
// own unquoting treats specially escaped, then escaped once more for the
// value itself (a backslash is an escape in every string value) and with
// "%" doubled (field codes).
std::string execArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      throw std::invalid_argument("the program's path cannot be written into an autostart entry");
    }
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else {
      value += c;
    }
  }
  return value;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Whether the entry's [Desktop Entry] group runs `exec` and is not turned
// off.
bool runsAndIsOn(std::string_view text, const std::string& exec) {
  bool inEntry = false;
  bool ours = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trimmed(std::string_view(line).substr(0, equals));
    const std::string value = trimmed(std::string_view(line).substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    if (key == "Exec") ours = value == exec;
  }
  return ours;
}

// The Exec value of this program's entry.
std::string execValue(const std::filesystem::path& executable) {
  return execArgument(executable.string()) + " --launch-at-login";
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path autostartFolder, std::filesystem::path executable,
                                             std::string id, std::function<void(const std::filesystem::path&)> reveal)
    : folder_(std::move(autostartFolder)),
      executable_(std::move(executable)),
      id_(std::move(id)),
      reveal_(std::move(reveal)) {}

std::optional<std::filesystem::path> XdgAutostartLoginItem::standardFolder(const char* xdgConfigHome,
                                                                           const char* home) {
  const auto config = userConfigHome(xdgConfigHome, home);
  if (!config) return std::nullopt;
  return *config / "autostart";
}

std::string XdgAutostartLoginItem::entry(const std::filesystem::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kelwick\n"
         "Exec=" +
         execValue(executable) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

platform::LoginItem::Status XdgAutostartLoginItem::status() {
  std::error_code error;
  const auto bytes = readCheckedFile(file(), 1 << 20, error);
  if (!bytes) return Status::notRegistered;
  // An entry that runs another program (one left by an install elsewhere)
  // does not start this one.
  std::string exec;
  try {
    exec = execValue(executable_);
  } catch (const std::invalid_argument&) {
    return Status::notRegistered;
  }
  return runsAndIsOn(*bytes, exec) ? Status::enabled : Status::notRegistered;
}

void XdgAutostartLoginItem::registerItem() {
  const std::string text = entry(executable_);
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) throw std::system_error(error, "cannot create " + folder_.string());
  atomicWrite(file(), text);
}

void XdgAutostartLoginItem::unregisterItem() {
  std::error_code error;
  std::filesystem::remove(file(), error);
  if (error) throw std::system_error(error, "cannot remove " + file().string());
}

void XdgAutostartLoginItem::openSettings() {
  if (!reveal_) return;
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  reveal_(folder_);
}

}  // namespace kw
