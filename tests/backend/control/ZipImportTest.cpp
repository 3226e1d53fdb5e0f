#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/base/Digest.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "tests/backend/control/ControlTesting.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;
using Object = JSONValue::Object;

// A stored (uncompressed) ZIP with the records and manifest an import needs.
fs::path writeZip(const fs::path& path, int records) {
  std::string lines;
  for (int i = 0; i < records; ++i) lines += "{\"record\":" + std::to_string(i) + "}\n";
  const std::string manifest = "{\"version\":1}";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot make the ZIP");
  for (const auto& [name, bytes] : {std::pair<const char*, const std::string*>{"records.jsonl", &lines},
                                    std::pair<const char*, const std::string*>{"manifest.json", &manifest}}) {
    zip_source_t* source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
    zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write the ZIP");
  return path;
}

std::string fileDigest(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return sha256Hex(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

class ZipImport : public ControlClientTest {
 protected:
  ZipImport() {
    folder = fs::temp_directory_path() / ("kw-zip-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    zip = writeZip(folder / "profile.zip", 3);
    importId = fileDigest(zip);
  }
  ~ZipImport() override { fs::remove_all(folder); }

  template <class T>
  std::string outcome(Task<T> task) {
    try {
      runToEnd(executor, std::move(task));
      return "ok";
    } catch (const BackendFailure& failure) {
      return failure.code() + (failure.outcomeUnknown() ? " unknown" : " known");
    } catch (const JSONRecordError&) {
      return "json reader";
    } catch (const JSONError&) {
      return "json reader";
    }
  }

  std::vector<fake::FakeRequest> importRequests() const {
    std::vector<fake::FakeRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.route.rfind("v1/profile/import", 0) == 0) found.push_back(request);
    }
    return found;
  }

  void expectNoViolations() {
    for (const auto& request : backend.requests()) {
      EXPECT_TRUE(request.violations.empty())
          << request.method << " " << request.route << ": " << request.violations.front();
    }
  }

  fs::path folder;
  fs::path zip;
  std::string importId;
};

TEST_F(ZipImport, UploadStreamsTheFileAndTheBackendNamesItByItsDigest) {
  auto control = client();
  for (bool replace : {false, true}) {
    backend.clearRequests();
    BackendZipImportReceipt receipt = runToEnd(executor, control->importProfileZip(zip.string(), importId, replace));
    EXPECT_EQ(receipt.state, BackendZipImportReceipt::State::succeeded);
    EXPECT_EQ(receipt.recordCount, 3);
    EXPECT_EQ(receipt.generation, backend.account().generation);
    auto requests = importRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].route, "v1/profile/import");
    EXPECT_EQ(requests[0].query, replace ? "replaceProfile=true" : "");
    EXPECT_EQ(requests[0].header("Content-Length"), nullptr);
    ASSERT_NE(requests[0].header("Transfer-Encoding"), nullptr);
    EXPECT_EQ(*requests[0].header("Transfer-Encoding"), "chunked");
    backend.withImports([&](fake::FakeProfileImport& imports) {
      EXPECT_EQ(imports.imports.at(importId).bodyBytes, fs::file_size(zip));
      EXPECT_EQ(imports.imports.at(importId).replaceProfile, replace);
    });
  }
  expectNoViolations();

  // The receipt read again, and a cancel of an import that already
  // succeeded: the backend answers "succeeded", which confirms nothing.
  EXPECT_EQ(runToEnd(executor, control->importReceipt(importId)).state, BackendZipImportReceipt::State::succeeded);
  EXPECT_EQ(outcome(control->cancelZipImport(importId)), "profile_abort_unknown known");
  expectNoViolations();
}

TEST_F(ZipImport, RetryAndCancelOfAFailedImport) {
  auto control = client();
  const fs::path broken = folder / "broken.zip";
  std::ofstream(broken, std::ios::binary) << "not a zip at all";
  const std::string brokenId = fileDigest(broken);
  EXPECT_EQ(runToEnd(executor, control->importProfileZip(broken.string(), brokenId, false)).state,
            BackendZipImportReceipt::State::failed);
  backend.clearRequests();
  EXPECT_EQ(runToEnd(executor, control->retryZipImport(brokenId)).state, BackendZipImportReceipt::State::uploaded);
  auto retry = importRequests();
  ASSERT_EQ(retry.size(), 1u);
  EXPECT_EQ(retry[0].method, "POST");
  EXPECT_EQ(retry[0].route, "v1/profile/import/" + brokenId + "/retry");
  EXPECT_TRUE(retry[0].body.empty());
  EXPECT_EQ(retry[0].header("Content-Type"), nullptr);
  EXPECT_EQ(outcome(control->cancelZipImport(brokenId)), "ok");
  EXPECT_EQ(importRequests().back().method, "DELETE");
  expectNoViolations();
}

TEST_F(ZipImport, BadImportIdsSendNothing) {
  auto control = client();
  std::string upper = importId;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& id : {upper, importId.substr(1)}) {
    EXPECT_EQ(outcome(control->importProfileZip(zip.string(), id, false)), "invalid_profile_request known");
    EXPECT_EQ(outcome(control->importReceipt(id)), "invalid_profile_request known");
    EXPECT_EQ(outcome(control->retryZipImport(id)), "invalid_profile_request known");
    EXPECT_EQ(outcome(control->cancelZipImport(id)), "invalid_profile_request known");
  }
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ZipImport, ReceiptsByStateForTheWritesAndTheRead) {
  auto receipt = [&](const std::function<void(Object&)>& change = {}) {
    JSONValue value = JSONValue::object(
        {{"importId", importId}, {"state", "uploaded"}, {"recordCount", nullptr}, {"generation", nullptr}});
    if (change) change(*value.mutableObject());
    return fake::FakeAnswer::withJSON(value);
  };
  auto counts = [](JSONValue entry) { return JSONValue::object({{"history", std::move(entry)}}); };
  struct Case {
    const char* name;
    fake::FakeAnswer answer;
    const char* write;  // upload and retry
    const char* read;   // importReceipt
  };
  const Case cases[] = {
      {"uploaded with nulls", receipt(), "ok", "ok"},
      {"no generation member", receipt([](Object& r) { r.erase("generation"); }), "invalid_chat_wire known",
       "invalid_control_response known"},
      {"an extra member", receipt([](Object& r) { r["extra"] = 1; }), "invalid_chat_wire known",
       "invalid_control_response known"},
      {"succeeded without a generation", receipt([](Object& r) {
         r["state"] = "succeeded";
         r["recordCount"] = 2;
       }),
       "invalid_import_receipt known", "invalid_control_response known"},
      {"failed without a generation", receipt([](Object& r) {
         r["state"] = "failed";
         r["recordCount"] = 2;
       }),
       "ok", "ok"},
      {"a negative record count", receipt([](Object& r) { r["recordCount"] = -1; }), "invalid_import_receipt known",
       "invalid_control_response known"},
      {"an unknown state", receipt([](Object& r) { r["state"] = "queued"; }), "invalid_import_receipt known",
       "invalid_control_response known"},
      {"counts with an extra member", receipt([&](Object& r) {
         r["counts"] = counts(JSONValue::object({{"read", 2},
                                                 {"imported", 1},
                                                 {"skipped", 1},
                                                 {"reasons", JSONValue::object({{"duplicate", 1}})},
                                                 {"note", "x"}}));
       }),
       "ok", "ok"},
      {"counts without reasons", receipt([&](Object& r) {
         r["counts"] = counts(JSONValue::object({{"read", 2}, {"imported", 1}, {"skipped", 1}}));
       }),
       "json reader", "invalid_control_response known"},
      {"not JSON", fake::FakeAnswer::withRaw("{\"importId\":"), "json reader", "invalid_control_response known"},
      {"another import", receipt([](Object& r) { r["importId"] = std::string(64, 'a'); }),
       "profile_import_context_mismatch known", "profile_import_context_mismatch known"},
  };
  auto control = client();
  for (const Case& c : cases) {
    backend.script("v1/profile/import", c.answer);
    EXPECT_EQ(outcome(control->importProfileZip(zip.string(), importId, false)), c.write) << c.name;
    backend.script("v1/profile/import/" + importId + "/retry", c.answer);
    EXPECT_EQ(outcome(control->retryZipImport(importId)), c.write) << c.name;
    backend.script("v1/profile/import/" + importId, c.answer);
    EXPECT_EQ(outcome(control->importReceipt(importId)), c.read) << c.name;
  }
  // The writes go out with their outcome unknown: a server error says
  // nothing about whether the import took effect.
  backend.script("v1/profile/import", fake::FakeAnswer::error(503, "unavailable"));
  EXPECT_EQ(outcome(control->importProfileZip(zip.string(), importId, false)).find("unknown") != std::string::npos,
            true);
}

}  // namespace
}  // namespace kw::testing
