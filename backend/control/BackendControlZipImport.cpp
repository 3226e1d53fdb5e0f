// The profile ZIP import calls of the control client.
#include <fcntl.h>

#include "backend/control/BackendControlClient.h"
#include "backend/failure/BackendFailure.h"
#include "support/files/CheckedFile.h"
#include "support/http/HttpURL.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"

namespace kw {
namespace {

using Self = std::shared_ptr<const BackendControlClient>;

constexpr auto zipTimeout = std::chrono::seconds(120);
constexpr auto receiptTimeout = std::chrono::seconds(60);

std::string importPath(const std::string& importId) { return "v1/profile/import/" + importId; }

HttpRequest request(const Self& self, std::string method, const std::string& path, const URLQueryItems& query = {}) {
  std::string url = appendingPathComponent(self->credential().endpoint, path);
  if (!query.empty()) {
    // Appended in two steps: GCC 12 at -O3 warns falsely about overlap on
    // `"?" + string`.
    url += '?';
    url += encodeQuery(query);
  }
  return BackendClient::standardRequest(std::move(method), std::move(url), self->credential().token, self->locale());
}

// The answer of an upload, retry or cancel as the receipt of this import;
// the reader's own failures pass on as they are.
BackendZipImportReceipt zipReceipt(const std::string& bytes, const std::string& importId) {
  BackendZipImportReceipt receipt = BackendZipImportReceipt::read(parseJSON(bytes));
  if (receipt.importId != importId) throw BackendFailure("profile_import_context_mismatch");
  return receipt;
}

Task<BackendZipImportReceipt> uploadTask(Self self, std::string file, std::string importId, bool replaceProfile) {
  BackendControlClient::validateProof("zip", importId);
  // Opened once here so that a file that cannot be read fails with its own
  // error before anything is sent.
  (void)openCheckedFile(AT_FDCWD, file.c_str(), O_RDONLY, 0);
  URLQueryItems query;
  if (replaceProfile) query.emplace_back("replaceProfile", "true");
  HttpRequest upload = request(self, "POST", "v1/profile/import", query);
  upload.headers.emplace_back("Content-Type", "application/zip");
  upload.bodyFile = std::move(file);
  upload.timeout = zipTimeout;
  auto send =
      BackendClient::response(std::move(upload), self->zipHTTP(), true, BackendClient::defaultAnswerCap, nullptr);
  std::string bytes = co_await send;
  co_return zipReceipt(bytes, importId);
}

Task<BackendZipImportReceipt> receiptTask(Self self, std::string importId) {
  BackendControlClient::validateProof("zip", importId);
  auto read = self->call(importPath(importId), {}, std::nullopt);
  JSONValue answer = co_await read;
  BackendZipImportReceipt receipt;
  try {
    receipt = BackendZipImportReceipt::read(answer);
  } catch (const BackendFailure&) {
    throw BackendFailure("invalid_control_response");
  } catch (const JSONRecordError&) {
    throw BackendFailure("invalid_control_response");
  }
  if (receipt.importId != importId) throw BackendFailure("profile_import_context_mismatch");
  co_return receipt;
}

Task<BackendZipImportReceipt> retryTask(Self self, std::string importId) {
  BackendControlClient::validateProof("zip", importId);
  HttpRequest retry = request(self, "POST", importPath(importId) + "/retry");
  retry.timeout = zipTimeout;
  auto send =
      BackendClient::response(std::move(retry), self->zipHTTP(), true, BackendClient::defaultAnswerCap, nullptr);
  std::string bytes = co_await send;
  co_return zipReceipt(bytes, importId);
}

Task<void> cancelTask(Self self, std::string importId) {
  BackendControlClient::validateProof("zip", importId);
  HttpRequest cancel = request(self, "DELETE", importPath(importId));
  cancel.timeout = receiptTimeout;
  auto send = BackendClient::response(std::move(cancel), self->http(), true, BackendClient::defaultAnswerCap, nullptr);
  std::string bytes = co_await send;
  if (zipReceipt(bytes, importId).state != BackendZipImportReceipt::State::cancelled) {
    throw BackendFailure("profile_abort_unknown");
  }
}

}  // namespace

Task<BackendZipImportReceipt> BackendControlClient::importProfileZip(std::string file, std::string importId,
                                                                     bool replaceProfile) const {
  return uploadTask(shared_from_this(), std::move(file), std::move(importId), replaceProfile);
}

Task<BackendZipImportReceipt> BackendControlClient::importReceipt(std::string importId) const {
  return receiptTask(shared_from_this(), std::move(importId));
}

Task<BackendZipImportReceipt> BackendControlClient::retryZipImport(std::string importId) const {
  return retryTask(shared_from_this(), std::move(importId));
}

Task<void> BackendControlClient::cancelZipImport(std::string importId) const {
  return cancelTask(shared_from_this(), std::move(importId));
}

}  // namespace kw
