#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "backend/transport/BackendBinding.h"
#include "support/files/FileCalls.h"

namespace kw {

// The bytes of a connection file of the profile, read through the gate:
// opened without following a final symbolic link, a regular file of at most
// `sizeLimit` bytes. A refused entry throws BackendFailure `refusedCode`,
// whose description names the file; a missing one gives none, or with
// `missingIsError` the file system's error; other file errors are thrown as
// std::system_error.
std::optional<std::string> readConnectionFile(const std::filesystem::path& path, std::size_t sizeLimit,
                                              const char* refusedCode, bool missingIsError = false);

// Removes a connection file through `calls`; one already gone is no error.
void removeConnectionFile(FileCalls& calls, const std::filesystem::path& path);

// "backend-binding.json": the binding a profile is bound to. Blocking; the
// connection runs these on the worker pool.
class BindingFile {
 public:
  static constexpr const char* name = "backend-binding.json";
  static constexpr std::size_t sizeLimit = 16384;
  static constexpr const char* damagedCode = "invalid_saved_binding";

  // Writes and removals go through `calls`.
  explicit BindingFile(std::filesystem::path folder, FileCalls& calls = FileCalls::system())
      : folder_(std::move(folder)), calls_(&calls) {}

  std::filesystem::path path() const { return folder_ / name; }

  // Whether any entry (a dangling link too) stands at the path.
  bool exists() const;

  // The binding, read through the gate: opened without following a final
  // symbolic link, a regular file of at most 16,384 bytes. A refused entry
  // throws BackendFailure `refusedCode`, whose description names the file;
  // a missing one gives none, or with `missingIsError` the file system's
  // error; other file errors are thrown as std::system_error, and a file
  // that does not decode as a LocalFileError `damagedCode` that names the
  // file and the place it broke. No rule of the binding is applied here.
  std::optional<BackendBinding> read(const char* refusedCode, bool missingIsError = false) const;

  // Creates the folder (0700) and writes the compact JSON through an atomic
  // write, private from its creation.
  void write(const BackendBinding& binding) const;

  // Removes the file; a file already gone is no error.
  void remove() const;

 private:
  std::filesystem::path folder_;
  FileCalls* calls_;
};

}  // namespace kw
