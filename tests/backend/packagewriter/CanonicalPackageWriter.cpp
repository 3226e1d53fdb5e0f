#include "tests/backend/packagewriter/CanonicalPackageWriter.h"

#include <algorithm>

#include "backend/package/CanonicalProfilePackage.h"
#include "support/base/Base64.h"
#include "support/json/JSON.h"

namespace kw::testing {

CanonicalPackageWriter::CanonicalPackageWriter(std::string datasetId, Sink sink)
    : datasetId_(std::move(datasetId)), sink_(std::move(sink)) {}

void CanonicalPackageWriter::emit(const JSONValue& line) {
  sink_(writeJSON(line));
  ++rows_;
}

void CanonicalPackageWriter::addRecord(std::string_view kind, std::string_view id, std::string_view content) {
  using Package = CanonicalProfilePackage;
  Package::Descriptor descriptor;
  descriptor.index = records_;
  descriptor.key = Package::recordKey(kind, id);
  descriptor.id = std::string(id);
  descriptor.kind = std::string(kind);
  descriptor.bytes = static_cast<std::int64_t>(content.size());
  descriptor.chunks = (descriptor.bytes + Package::chunkBytes - 1) / Package::chunkBytes;
  descriptor.checksum = sha256Hex(content);
  manifestHasher_.update(descriptor.canonical());
  emit(JSONValue::object({{"kind", "entity"},
                          {"datasetId", datasetId_},
                          {"descriptor", JSONValue::object({{"index", descriptor.index},
                                                            {"recordKey", descriptor.key},
                                                            {"recordId", descriptor.id},
                                                            {"recordKind", descriptor.kind},
                                                            {"chunks", descriptor.chunks},
                                                            {"bytes", descriptor.bytes},
                                                            {"checksum", descriptor.checksum}})}}));
  for (std::int64_t index = 0; index < descriptor.chunks; ++index) {
    std::size_t offset = static_cast<std::size_t>(index * Package::chunkBytes);
    std::size_t length = std::min(content.size() - offset, static_cast<std::size_t>(Package::chunkBytes));
    emit(JSONValue::object({{"kind", "chunk"},
                            {"datasetId", datasetId_},
                            {"recordKey", descriptor.key},
                            {"index", index},
                            {"data", encodeBase64(content.substr(offset, length))}}));
  }
  ++records_;
  chunks_ += descriptor.chunks;
  totalBytes_ += descriptor.bytes;
  ++counts_[descriptor.kind];
}

void CanonicalPackageWriter::addCoverage(std::string_view id, const JSONValue& value) {
  JSONValue content =
      JSONValue::object({{"version", 1}, {"kind", "profile-coverage"}, {"id", std::string(id)}, {"value", value}});
  addRecord("profile-coverage", id, writeJSON(content));
}

JSONValue CanonicalPackageWriter::finish(std::string_view sourceArchiveId) {
  JSONValue::Object counts;
  for (const auto& [kind, count] : counts_) counts.emplace(kind, JSONValue(count));
  JSONValue manifest = JSONValue::object({{"version", 2},
                                          {"datasetId", datasetId_},
                                          {"sourceArchiveId", std::string(sourceArchiveId)},
                                          {"recordCount", records_},
                                          {"chunkCount", chunks_},
                                          {"totalBytes", totalBytes_},
                                          {"counts", JSONValue(std::move(counts))},
                                          {"checksum", lowerHex(manifestHasher_.finish())}});
  emit(JSONValue::object({{"kind", "manifest"}, {"manifest", manifest}}));
  return manifest;
}

JSONValue coverageValue(std::string_view sourceFingerprint, std::string_view timeZone) {
  return JSONValue::object(
      {{"sourceFingerprint", std::string(sourceFingerprint)},
       {"timeZone", std::string(timeZone)},
       {"resources", JSONValue::object({{"id", "resources-1"}, {"version", std::string(64, 'e')}})}});
}

WrittenPackage writePackage(const PackageDescription& description) {
  WrittenPackage written;
  CanonicalPackageWriter writer(description.datasetId,
                                [&](std::string_view line) { written.lines.emplace_back(line); });
  if (description.withCoverage) {
    writer.addCoverage("coverage", coverageValue(description.sourceFingerprint, description.timeZone));
  }
  for (const PackageRecord& record : description.records) writer.addRecord(record.kind, record.id, record.content);
  written.manifest = writer.finish(description.sourceArchiveId);
  return written;
}

std::string patternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
  return bytes;
}

}  // namespace kw::testing
