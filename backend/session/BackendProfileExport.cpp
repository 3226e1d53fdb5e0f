#include "backend/session/BackendProfileExport.h"

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/base/Digest.h"
#include "support/base/Numeric.h"

namespace kw {
namespace {

void require(bool condition) {
  if (!condition) throw BackendFailure("invalid_profile_export");
}

bool isDigestText(const JSONValue* value) {
  const std::string* text = value != nullptr ? value->string() : nullptr;
  return text != nullptr && isSHA256Hex(*text);
}

std::int64_t count(const JSONValue* value) {
  require(value != nullptr && NativeDomainWire::isCount(*value));
  return *exactInt64(*value->number());
}

}  // namespace

bool BackendProfileExport::isExportId(std::string_view exportId) noexcept {
  return NativeDomainWire::isIdentifier(exportId, 128);
}

BackendProfileExport::BackendProfileExport(JSONValue answer, std::string_view exportId) {
  const JSONValue* status = answer.find("status");
  const JSONValue* id = answer.find("exportId");
  require(status != nullptr && status->string() != nullptr && id != nullptr && id->string() != nullptr &&
          *id->string() == exportId);
  const std::string& state = *status->string();
  if (state == "preparing") {
    NativeDomainWire::exact(answer, {"generation", "exportId", "status"});
  } else if (state == "ready") {
    NativeDomainWire::exact(answer, {"generation", "exportId", "status", "sourceFingerprint", "manifest", "rowCount"});
    const JSONValue& manifest = *answer.find("manifest");
    NativeDomainWire::exact(manifest, {"version", "datasetId", "sourceArchiveId", "recordCount", "chunkCount",
                                       "totalBytes", "counts", "checksum"});
    require(manifest.find("version")->number() == 2.0);
    const std::string* dataset = manifest.find("datasetId")->string();
    require(dataset != nullptr && *dataset == exportId);
    const std::string* archive = manifest.find("sourceArchiveId")->string();
    require(archive != nullptr && !archive->empty());
    require(manifest.find("counts")->isObject());
    std::int64_t records = count(manifest.find("recordCount"));
    std::int64_t chunks = count(manifest.find("chunkCount"));
    count(manifest.find("totalBytes"));
    // Both counts are at most 2^53 - 1, so the sum cannot overflow.
    require(count(answer.find("rowCount")) == records + chunks + 1);
    require(isDigestText(answer.find("sourceFingerprint")));
    require(isDigestText(manifest.find("checksum")));
  } else if (state == "failed") {
    NativeDomainWire::exact(answer, {"generation", "exportId", "status", "error"});
    const std::string* error = answer.find("error")->string();
    require(error != nullptr &&
            (*error == "source_changed" || *error == "export_expired" || *error == "export_failed"));
  } else {
    require(false);
  }
  value_ = std::move(answer);
}

const std::string& BackendProfileExport::status() const noexcept { return value_.find("status")->text(); }

const JSONValue& BackendProfileExport::manifest() const noexcept {
  static const JSONValue null;
  return status() == "ready" ? *value_.find("manifest") : null;
}

std::string BackendProfileExport::sourceFingerprint() const {
  return status() == "ready" ? value_.find("sourceFingerprint")->text() : std::string();
}

std::int64_t BackendProfileExport::rowCount() const noexcept {
  return status() == "ready" ? *exactInt64(*value_.find("rowCount")->number()) : 0;
}

}  // namespace kw
