#include "features/transfer/NativeProfilePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "support/base/NativeError.h"

namespace kw {

namespace {

// Absolute, "." dropped and ".." folded into its parent, no trailing
// separator: the form a location has before any link is asked about.
std::filesystem::path standardized(const std::filesystem::path& url) {
  std::filesystem::path path = url;
  if (!path.is_absolute()) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::current_path(error);
    if (!error) path = base / path;
  }
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// The platform's resolver: every link of a location that exists resolved;
// a location that does not exist is left as it is, and the walk below
// completes it.
std::filesystem::path resolved(const std::filesystem::path& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::filesystem::path result(real);
  std::free(real);
  return result;
}

std::optional<std::string> readLink(const std::filesystem::path& path) {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::optional<std::filesystem::path> NativeProfilePath::canonical(const std::filesystem::path& url,
                                                                  const std::set<std::string>& visited) {
  const std::filesystem::path r = resolved(standardized(url));
  const std::string p = r.string();
  if (visited.contains(p)) return std::nullopt;
  std::set<std::string> grown = visited;
  grown.insert(p);

  struct stat info {};
  if (::stat(p.c_str(), &info) == 0) return r;

  if (const std::optional<std::string> destination = readLink(r)) {
    const std::filesystem::path target = !destination->empty() && destination->front() == '/'
                                             ? std::filesystem::path(*destination)
                                             : r.parent_path() / *destination;
    return canonical(target, grown);
  }
  const std::filesystem::path q = r.parent_path();
  if (q.string() == p) return r;
  const std::optional<std::filesystem::path> folder = canonical(q, grown);
  if (!folder) return std::nullopt;
  return *folder / r.filename();
}

bool NativeProfilePath::contains(const std::filesystem::path& container, const std::filesystem::path& candidate) {
  const auto outer = canonical(container);
  const auto inner = canonical(candidate);
  if (!outer || !inner) return false;
  const std::string base = outer->string();
  const std::string path = inner->string();
  if (path == base) return true;
  const std::string prefix = base.ends_with('/') ? base : base + "/";
  return path.starts_with(prefix);
}

NativeProfileSourceProgress profileSourceProgress(const JSONValue& event) {
  static constexpr std::array<std::string_view, 7> phases{"inspect",  "snapshot", "convert", "validate",
                                                          "activate", "recover",  "ready"};
  static constexpr double largest = 9'007'199'254'740'991.0;
  const auto invalid = [] { return NativeError("profile_source_invalid_progress"); };
  const JSONValue::Object* object = event.object();
  if (object == nullptr) throw invalid();
  const auto member = [&](std::string_view key) -> const JSONValue* {
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
  };
  const JSONValue* type = member("type");
  if (type == nullptr || type->string() == nullptr || *type->string() != "progress") throw invalid();
  const JSONValue* phase = member("phase");
  if (phase == nullptr || phase->string() == nullptr) throw invalid();
  bool known = false;
  for (const auto name : phases) known = known || *phase->string() == name;
  if (!known) throw invalid();

  const JSONValue* completed = member("completedFiles");
  const JSONValue* total = member("totalFiles");
  if (completed == nullptr && total == nullptr) {
    if (object->size() != 2) throw invalid();
    return NativeProfileSourceProgress{*phase->string(), std::nullopt, std::nullopt};
  }
  if (completed == nullptr || total == nullptr || object->size() != 4) throw invalid();
  const std::optional<double> done = completed->number();
  const std::optional<double> all = total->number();
  if (!done || !all || !std::isfinite(*done) || !std::isfinite(*all)) throw invalid();
  if (*done < 0 || *done > *all || std::trunc(*done) != *done || std::trunc(*all) != *all || *all > largest) {
    throw invalid();
  }
  return NativeProfileSourceProgress{*phase->string(), static_cast<std::int64_t>(*done),
                                     static_cast<std::int64_t>(*all)};
}

}  // namespace kw
