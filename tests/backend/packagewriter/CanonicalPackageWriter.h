#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/base/Digest.h"
#include "support/json/JSONValue.h"

namespace kw::testing {

// Streams a well-formed profile package line by line (each line given to the
// sink without its line feed), holding nothing of the records once written.
class CanonicalPackageWriter {
 public:
  using Sink = std::function<void(std::string_view line)>;

  CanonicalPackageWriter(std::string datasetId, Sink sink);

  void addRecord(std::string_view kind, std::string_view id, std::string_view content);
  // The profile-coverage record with the given value object.
  void addCoverage(std::string_view id, const JSONValue& value);
  // Writes the manifest line and returns the manifest object.
  JSONValue finish(std::string_view sourceArchiveId);

  std::int64_t rowCount() const noexcept { return rows_; }

 private:
  void emit(const JSONValue& line);

  std::string datasetId_;
  Sink sink_;
  SHA256Hasher manifestHasher_;
  std::int64_t records_ = 0;
  std::int64_t chunks_ = 0;
  std::int64_t totalBytes_ = 0;
  std::int64_t rows_ = 0;
  std::map<std::string, std::int64_t> counts_;
};

// A coverage value: the fingerprint, a time zone and a resources object.
JSONValue coverageValue(std::string_view sourceFingerprint, std::string_view timeZone = "Europe/Berlin");

struct PackageRecord {
  std::string kind;
  std::string id;
  std::string content;
};

struct PackageDescription {
  std::string datasetId = "dataset-1";
  std::string sourceArchiveId = "archive-1";
  std::string sourceFingerprint = std::string(64, 'c');
  std::string timeZone = "Europe/Berlin";
  bool withCoverage = true;  // the coverage record comes first
  std::vector<PackageRecord> records;
};

struct WrittenPackage {
  std::vector<std::string> lines;
  JSONValue manifest;
};

WrittenPackage writePackage(const PackageDescription& description);

// `size` bytes that run through every byte value, varied by `seed`.
std::string patternBytes(std::size_t size, unsigned seed = 0);

}  // namespace kw::testing
