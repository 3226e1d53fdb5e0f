#include "tests/fakebackend/FakeProfileImport.h"

#include <zip.h>

#include "support/base/Digest.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {
namespace {

constexpr std::string_view prefix = "v1/profile/import";

// The named entry of a ZIP held in memory, or none.
std::optional<std::string> entry(zip_t* archive, const char* name) {
  zip_stat_t stat;
  if (zip_stat(archive, name, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return std::nullopt;
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (file == nullptr) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
  zip_fclose(file);
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) return std::nullopt;
  return bytes;
}

// The number of records of a well-formed import ZIP, or none.
std::optional<std::int64_t> recordsIn(const std::string& body) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(body.data(), body.size(), 0, &error);
  if (source == nullptr) return std::nullopt;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    zip_source_free(source);
    zip_error_fini(&error);
    return std::nullopt;
  }
  std::optional<std::string> records = entry(archive, "records.jsonl");
  std::optional<std::string> manifest = entry(archive, "manifest.json");
  zip_close(archive);
  zip_error_fini(&error);
  if (!records || !manifest) return std::nullopt;
  std::int64_t lines = 0;
  for (char c : *records) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace

std::optional<std::vector<std::string>> FakeProfileImport::violations(const FakeRequest& request) {
  if (request.route.rfind(prefix, 0) != 0) return std::nullopt;
  std::vector<std::string> broken;
  const bool upload = request.route == prefix;
  const bool retry = request.route.size() > 6 && request.route.compare(request.route.size() - 6, 6, "/retry") == 0;
  if (upload) {
    if (request.method != "POST") broken.push_back("import: not a POST");
    const std::string* type = request.header("Content-Type");
    if (!type || *type != "application/zip") broken.push_back("Content-Type: not \"application/zip\"");
    if (request.header("Content-Length")) broken.push_back("Content-Length: sent with a streamed upload");
    if (request.query != "" && request.query != "replaceProfile=true") broken.push_back("query: not replaceProfile");
  } else if (retry) {
    if (request.method != "POST") broken.push_back("retry: not a POST");
    if (!request.body.empty()) broken.push_back("body: sent with a retry");
    if (request.header("Content-Type")) broken.push_back("Content-Type: sent with a retry");
  } else {
    if (request.method != "GET" && request.method != "DELETE") broken.push_back("receipt: not a GET or DELETE");
    if (!request.body.empty()) broken.push_back("body: sent with a receipt read or cancel");
  }
  if (!request.query.empty() && !upload) broken.push_back("query: sent");
  return broken;
}

JSONValue FakeProfileImport::receipt(const std::string& importId, const FakeAccount& account) const {
  const Import& found = imports.at(importId);
  const bool succeeded = found.state == "succeeded";
  return JSONValue::object({{"importId", importId},
                            {"state", found.state},
                            {"recordCount", found.recordCount ? JSONValue(*found.recordCount) : JSONValue()},
                            {"generation", succeeded ? JSONValue(account.generation) : JSONValue()}});
}

std::optional<FakeAnswer> FakeProfileImport::answer(const FakeRequest& request, FakeAccount& account) {
  if (request.route.rfind(prefix, 0) != 0) return std::nullopt;
  if (request.route == prefix) {
    const std::string importId = sha256Hex(request.body);
    std::optional<std::int64_t> records = recordsIn(request.body);
    imports[importId] =
        Import{records ? "succeeded" : "failed", records, request.query == "replaceProfile=true", request.body.size()};
    if (records) account.active = true;
    return FakeAnswer::withJSON(receipt(importId, account));
  }
  std::string rest = request.route.substr(prefix.size());
  if (rest.empty() || rest[0] != '/') return FakeAnswer::error(404, "not_found");
  rest.erase(0, 1);
  const bool retry = rest.size() > 6 && rest.compare(rest.size() - 6, 6, "/retry") == 0;
  const std::string importId = retry ? rest.substr(0, rest.size() - 6) : rest;
  auto found = imports.find(importId);
  if (found == imports.end()) return FakeAnswer::error(404, "import_not_found");
  if (retry && request.method == "POST") {
    if (found->second.state == "failed") found->second.state = "uploaded";
  } else if (request.method == "DELETE") {
    if (found->second.state != "succeeded") found->second.state = "cancelled";
  }
  return FakeAnswer::withJSON(receipt(importId, account));
}

}  // namespace kw::fake
