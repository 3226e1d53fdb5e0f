#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// A whole backend profile in one JSON-lines file: each record as a descriptor
// line and its content in base64 chunks, then a manifest that counts and
// digests all of it. Reading one verifies it from start to end in a single
// streamed pass with bounded memory; the reader never writes.
//
// Every broken rule of the format fails with BackendFailure
// "invalid_profile_package" (which rule is not said); errors of the file
// system while opening or reading pass through as std::system_error.
class CanonicalProfilePackage {
 public:
  // Chunk size of every chunk but a record's last.
  static constexpr std::int64_t chunkBytes = 196'608;
  // Longest line, and most unconsumed input held at once.
  static constexpr std::size_t maxLineBytes = 524'288;
  static constexpr std::size_t readBlockBytes = 65'536;
  static constexpr std::int64_t maxCoverageBytes = 1'048'576;

  // One record's descriptor, as its entity line carries it.
  struct Descriptor {
    std::int64_t index = 0;
    std::string key;
    std::string id;
    std::string kind;
    std::int64_t chunks = 0;
    std::int64_t bytes = 0;
    std::string checksum;

    // The line the manifest checksum covers: the seven members in a fixed
    // order without spaces, ending with a line feed, built from these fields
    // so that the file's own member order and spacing never matter.
    std::string canonical() const;
  };

  // Verifies the file at `path`. The file is opened without following a
  // symbolic link and must be a regular file. Synchronous: run it off the
  // main thread (readInBackground).
  explicit CanonicalProfilePackage(const std::filesystem::path& path);

  // The same on the worker pool, the result back on the caller's executor.
  static Task<CanonicalProfilePackage> readInBackground(std::filesystem::path path);

  const JSONValue& manifest() const noexcept { return manifest_; }
  const std::string& sourceFingerprint() const noexcept { return sourceFingerprint_; }
  std::int64_t rowCount() const noexcept { return rowCount_; }

  // The record key of a kind and an id: SHA-256 of ["kind","id"] written
  // with the package's quoting, as 64 lower-case hexadecimal digits.
  static std::string recordKey(std::string_view kind, std::string_view id);
  // The package's quoting of a text (control characters escaped, everything
  // else, "/" and non-ASCII included, written as it is).
  static std::string quote(std::string_view text);
  // Whether `kind` is one of the record kinds a package may hold.
  static bool isRecordKind(std::string_view kind);

 private:
  JSONValue manifest_;
  std::string sourceFingerprint_;
  std::int64_t rowCount_ = 0;
};

}  // namespace kw
