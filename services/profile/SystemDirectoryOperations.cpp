// The production calls of NativeDirectoryAccess on Linux, where a folder the
// user picked needs no scoped access: a bookmark only has to tell whether
// its path still names the folder that was granted.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "services/profile/NativeDirectoryAccess.h"
#include "support/files/CanonicalPath.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

// Device and inode numbers may use all 64 bits, more than a JSON number
// holds exactly: they are kept as decimal text.
std::string decimal(std::uint64_t value) { return std::to_string(value); }

std::optional<std::uint64_t> parseDecimal(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

// The folder at `path`, following links as opening it would; no value when
// nothing is there any more.
std::optional<struct stat> statFolder(const std::filesystem::path& path, bool missingIsError) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return st;
  const int error = errno;
  if (!missingIsError && (error == ENOENT || error == ENOTDIR)) return std::nullopt;
  throw std::system_error(error, std::generic_category(), "folder " + path.string());
}

[[noreturn]] void damagedBookmark() {
  throw std::system_error(std::make_error_code(std::errc::invalid_argument), "folder bookmark is damaged");
}

std::string createBookmark(const std::filesystem::path& url) {
  const std::filesystem::path path = lexicalPath(url);
  const struct stat st = *statFolder(path, true);
  if (!S_ISDIR(st.st_mode)) throw std::system_error(std::make_error_code(std::errc::not_a_directory), path.string());
  return writeJSON(JSONValue::object({{"path", path.string()},
                                      {"device", decimal(static_cast<std::uint64_t>(st.st_dev))},
                                      {"inode", decimal(static_cast<std::uint64_t>(st.st_ino))}}));
}

NativeDirectoryAccess::Operations::Resolved resolveBookmark(const std::string& bookmark) {
  const std::optional<JSONValue> record = tryParseJSON(bookmark);
  if (!record || !record->isObject()) damagedBookmark();
  const std::string* path = (*record)["path"] ? (*record)["path"]->string() : nullptr;
  const std::string* device = (*record)["device"] ? (*record)["device"]->string() : nullptr;
  const std::string* inode = (*record)["inode"] ? (*record)["inode"]->string() : nullptr;
  if (!path || path->empty() || !device || !inode) damagedBookmark();
  const std::optional<std::uint64_t> grantedDevice = parseDecimal(*device);
  const std::optional<std::uint64_t> grantedInode = parseDecimal(*inode);
  if (!grantedDevice || !grantedInode) damagedBookmark();

  NativeDirectoryAccess::Operations::Resolved resolved{*path, false};
  const std::optional<struct stat> now = statFolder(resolved.url, false);
  // Another folder put in its place (or none at all) is not what the user
  // granted.
  resolved.stale = !now || !S_ISDIR(now->st_mode) || static_cast<std::uint64_t>(now->st_dev) != *grantedDevice ||
                   static_cast<std::uint64_t>(now->st_ino) != *grantedInode;
  return resolved;
}

}  // namespace

NativeDirectoryAccess::Operations NativeDirectoryAccess::Operations::system() {
  Operations operations;
  operations.create = createBookmark;
  operations.resolve = resolveBookmark;
  operations.start = [](const std::filesystem::path&) { return true; };
  operations.stop = [](const std::filesystem::path&) {};
  return operations;
}

}  // namespace kw
