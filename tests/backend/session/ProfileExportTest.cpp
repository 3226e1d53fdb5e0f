#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "backend/package/CanonicalProfilePackage.h"
#include "support/json/JSON.h"
#include "tests/backend/packagewriter/CanonicalPackageWriter.h"
#include "tests/backend/session/JournaledSessionTesting.h"

namespace kw::testing {
namespace {

using Object = JSONValue::Object;
namespace fs = std::filesystem;

const std::string fingerprint(64, 'c');

JSONValue manifest() {
  return JSONValue::object({{"version", 2},
                            {"datasetId", "exp-1"},
                            {"sourceArchiveId", "archive-1"},
                            {"recordCount", 2},
                            {"chunkCount", 3},
                            {"totalBytes", 500},
                            {"counts", JSONValue::object({})},
                            {"checksum", std::string(64, 'd')}});
}

JSONValue ready(const std::function<void(Object&)>& change = {}) {
  JSONValue value = JSONValue::object({{"exportId", "exp-1"},
                                       {"status", "ready"},
                                       {"sourceFingerprint", fingerprint},
                                       {"manifest", manifest()},
                                       {"rowCount", 6}});
  if (change) change(*value.mutableObject());
  return value;
}

class ProfileExport : public JournaledSessionTest {};

TEST_F(ProfileExport, StatusAnswersForBeginAndStatus) {
  struct Case {
    const char* name;
    JSONValue answer;
    const char* status;  // profileExportStatus
    const char* begin;   // beginProfileExport
  };
  const Case cases[] = {
      {"preparing", JSONValue::object({{"exportId", "exp-1"}, {"status", "preparing"}}), "ok", "ok"},
      {"ready", ready(), "ok", "ok"},
      {"ready with another row count", ready([](Object& a) { a["rowCount"] = 7; }), "invalid_profile_export known",
       "invalid_profile_export unknown"},
      {"a manifest of another dataset",
       ready([](Object& a) { (*a["manifest"].mutableObject())["datasetId"] = "exp-2"; }),
       "invalid_profile_export known", "invalid_profile_export unknown"},
      {"a manifest with a ninth member", ready([](Object& a) { (*a["manifest"].mutableObject())["x"] = 1; }),
       "invalid_domain_response known", "invalid_profile_export unknown"},
      {"upper-case fingerprint", ready([](Object& a) { a["sourceFingerprint"] = std::string(64, 'C'); }),
       "invalid_profile_export known", "invalid_profile_export unknown"},
      {"preparing with a manifest",
       JSONValue::object({{"exportId", "exp-1"}, {"status", "preparing"}, {"manifest", manifest()}}),
       "invalid_domain_response known", "invalid_profile_export unknown"},
      {"failed, source changed",
       JSONValue::object({{"exportId", "exp-1"}, {"status", "failed"}, {"error", "source_changed"}}), "ok", "ok"},
      {"failed, an unknown error",
       JSONValue::object({{"exportId", "exp-1"}, {"status", "failed"}, {"error", "disk_full"}}),
       "invalid_profile_export known", "invalid_profile_export unknown"},
      {"another export", JSONValue::object({{"exportId", "exp-2"}, {"status", "preparing"}}),
       "invalid_profile_export known", "invalid_profile_export unknown"},
  };
  for (const Case& c : cases) {
    answer("v1/profile/export", c.answer);
    EXPECT_EQ(outcome(session->profileExportStatus("exp-1")), c.status) << c.name;
    answer("v1/profile/export", c.answer);
    EXPECT_EQ(outcome(session->beginProfileExport("exp-1")), c.begin) << c.name;
  }
  BackendProfileExport preparing(
      JSONValue::object({{"generation", "gen_1"}, {"exportId", "exp-1"}, {"status", "preparing"}}), "exp-1");
  EXPECT_TRUE(preparing.manifest().isNull());
  EXPECT_EQ(preparing.sourceFingerprint(), "");
  EXPECT_EQ(preparing.rowCount(), 0);

  backend.clearRequests();
  for (const std::string& id :
       {std::string(129, 'e'), std::string(), std::string("a.b"), std::string("a b"), std::string("\xC3\xA9")}) {
    EXPECT_EQ(outcome(session->beginProfileExport(id)), "invalid_profile_export known");
    EXPECT_EQ(outcome(session->profileExportStatus(id)), "invalid_profile_export known");
    EXPECT_EQ(outcome(session->profileExportRows(id, fingerprint, 0)), "invalid_profile_export_rows known");
  }
  EXPECT_EQ(outcome(session->profileExportRows("exp-1", fingerprint, -1)), "invalid_profile_export_rows known");
  EXPECT_EQ(outcome(session->profileExportRows("exp-1", fingerprint, 9007199254740992)),
            "invalid_profile_export_rows known");
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ProfileExport, RowPages) {
  auto page = [](std::int64_t index, int rows, JSONValue next, const std::function<void(Object&)>& change = {}) {
    JSONValue::Array list;
    for (int i = 0; i < rows; ++i) list.push_back(JSONValue::object({{"kind", "chunk"}}));
    JSONValue value = JSONValue::object({{"exportId", "exp-1"},
                                         {"sourceFingerprint", fingerprint},
                                         {"index", JSONValue(index)},
                                         {"rows", JSONValue(std::move(list))},
                                         {"nextIndex", std::move(next)}});
    if (change) change(*value.mutableObject());
    return value;
  };
  struct Case {
    const char* name;
    JSONValue answer;
    const char* expected;
  };
  const Case cases[] = {
      {"ten rows and the next index", page(20, 10, 30), "ok"},
      {"the last page", page(20, 3, nullptr), "ok"},
      {"an empty last page", page(20, 0, nullptr), "ok"},
      {"eleven rows", page(20, 11, 31), "invalid_profile_export_rows known"},
      {"no rows and a next index", page(20, 0, 20), "invalid_profile_export_rows known"},
      {"a next index that skips", page(20, 10, 31), "invalid_profile_export_rows known"},
      {"another fingerprint", page(20, 1, nullptr, [](Object& p) { p["sourceFingerprint"] = std::string(64, 'e'); }),
       "invalid_profile_export_rows known"},
      {"another index", page(21, 1, nullptr), "invalid_profile_export_rows known"},
      {"no next index member", page(20, 1, nullptr, [](Object& p) { p.erase("nextIndex"); }),
       "invalid_domain_response known"},
  };
  for (const Case& c : cases) {
    answer("v1/profile/export/rows", c.answer);
    EXPECT_EQ(outcome(session->profileExportRows("exp-1", fingerprint, 20)), c.expected) << c.name;
  }
  const std::string query = sent("v1/profile/export/rows").front().query;
  EXPECT_EQ(query, "generation=gen_1&exportId=exp-1&index=20&limit=10");
}

// The exporter's walk: begin, poll until ready, read the rows from index 0
// in pages of 10 into a file, which the verifier accepts with the export's
// own manifest, fingerprint and row count.
TEST_F(ProfileExport, RowsOfAReadyExportMakeAPackageTheVerifierAccepts) {
  std::int64_t rowCount = 0;
  backend.withSessionRoutes([&](fake::FakeSessionRoutes& routes) {
    routes.preparingReads = 2;
    routes.exportFingerprint = fingerprint;
    for (int i = 0; i < 12; ++i) routes.exportRecords.emplace_back("memory", patternBytes(100 + i * 50000, i));
  });
  BackendProfileExport status = run(session->beginProfileExport("exp-1"));
  EXPECT_EQ(status.status(), "preparing");
  while (status.status() == "preparing") status = run(session->profileExportStatus("exp-1"));
  ASSERT_EQ(status.status(), "ready");
  EXPECT_EQ(sent("v1/profile/export", "GET").size(), 3u);  // twice "preparing", then "ready"
  rowCount = status.rowCount();
  ASSERT_GT(rowCount, 20);

  const fs::path file = fs::temp_directory_path() / ("kw-export-" + std::to_string(::getpid()) + ".jsonl");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::optional<std::int64_t> index = 0;
    while (index) {
      BackendProfileExportRows page = run(session->profileExportRows("exp-1", status.sourceFingerprint(), *index));
      for (const JSONValue& row : page.rows) out << writeJSON(row) << '\n';
      index = page.nextIndex;
    }
  }
  CanonicalProfilePackage verified(file);
  fs::remove(file);
  EXPECT_EQ(verified.manifest(), status.manifest());
  EXPECT_EQ(verified.sourceFingerprint(), status.sourceFingerprint());
  EXPECT_EQ(verified.rowCount(), status.rowCount());
  EXPECT_EQ(sent("v1/profile/export/rows").size(), static_cast<std::size_t>((rowCount + 9) / 10));
}

}  // namespace
}  // namespace kw::testing
