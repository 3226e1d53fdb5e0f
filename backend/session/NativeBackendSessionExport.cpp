// The profile export: begin, status and pages of rows.
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/session/NativeBackendRoute.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/WrittenAnswer.h"
#include "support/base/Numeric.h"

namespace kw {
namespace {

std::string path(NativeBackendRoute route) { return std::string(route.path()); }

Task<BackendProfileExport> beginExport(std::shared_ptr<BackendClient> client, std::string exportId) {
  if (!BackendProfileExport::isExportId(exportId)) throw BackendFailure("invalid_profile_export");
  JSONValue body = JSONValue::object({{"generation", client->binding().generation}, {"exportId", exportId}});
  auto send = client->application(path(NativeBackendRoute::profileExport), {}, std::move(body));
  JSONValue answer = co_await send;
  try {
    co_return BackendProfileExport(std::move(answer), exportId);
  } catch (const BackendFailure&) {
    // The export may have been started whatever the answer says.
    throw BackendFailure("invalid_profile_export", std::nullopt, true);
  }
}

Task<BackendProfileExport> exportStatus(std::shared_ptr<BackendClient> client, std::string exportId) {
  if (!BackendProfileExport::isExportId(exportId)) throw BackendFailure("invalid_profile_export");
  auto read = client->application(path(NativeBackendRoute::profileExport), {{"exportId", exportId}}, std::nullopt);
  JSONValue answer = co_await read;
  co_return BackendProfileExport(std::move(answer), exportId);
}

Task<BackendProfileExportRows> exportRows(std::shared_ptr<BackendClient> client, std::string exportId,
                                          std::string sourceFingerprint, std::int64_t index) {
  auto invalid = [] { return BackendFailure("invalid_profile_export_rows"); };
  if (!BackendProfileExport::isExportId(exportId) || index < 0 || index > maxWireInteger) throw invalid();
  auto read =
      client->application(path(NativeBackendRoute::profileExportRows),
                          {{"exportId", exportId}, {"index", std::to_string(index)}, {"limit", "10"}}, std::nullopt);
  JSONValue answer = co_await read;
  NativeDomainWire::exact(answer, {"generation", "exportId", "sourceFingerprint", "index", "rows", "nextIndex"});
  const std::string* answeredId = answer.find("exportId")->string();
  const std::string* answeredFingerprint = answer.find("sourceFingerprint")->string();
  std::optional<double> answeredIndex = answer.find("index")->number();
  JSONValue::Array* rows = answer.mutableObject()->at("rows").mutableArray();
  if (!answeredId || *answeredId != exportId || !answeredFingerprint || *answeredFingerprint != sourceFingerprint ||
      answeredIndex != static_cast<double>(index) || !rows || rows->size() > 10) {
    throw invalid();
  }
  BackendProfileExportRows page;
  const JSONValue& next = *answer.find("nextIndex");
  if (!next.isNull()) {
    const std::int64_t expected = index + static_cast<std::int64_t>(rows->size());
    if (rows->empty() || next.number() != static_cast<double>(expected)) throw invalid();
    page.nextIndex = expected;
  }
  page.rows = std::move(*rows);
  co_return page;
}

}  // namespace

Task<BackendProfileExport> NativeBackendSession::beginProfileExport(std::string exportId) const {
  return beginExport(client_, std::move(exportId));
}

Task<BackendProfileExport> NativeBackendSession::profileExportStatus(std::string exportId) const {
  return exportStatus(client_, std::move(exportId));
}

Task<BackendProfileExportRows> NativeBackendSession::profileExportRows(std::string exportId,
                                                                       std::string sourceFingerprint,
                                                                       std::int64_t index) const {
  return exportRows(client_, std::move(exportId), std::move(sourceFingerprint), index);
}

}  // namespace kw
