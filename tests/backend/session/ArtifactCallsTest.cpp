#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/base/Base64.h"
#include "support/base/Digest.h"
#include "tests/backend/session/SessionTesting.h"

namespace kw::testing {
namespace {

TEST_F(DomainSessionTest, AnArtifactOfTwoPartsIsFetchedAndAssembled) {
  auto s = session();
  BackendArtifactPart descriptor = run(s->artifact("art_two_parts", std::nullopt));
  EXPECT_EQ(lastQuery(), "generation=" + generation() + "&artifactId=art_two_parts");
  EXPECT_EQ(descriptor.bytes, 131073u);
  EXPECT_EQ(descriptor.parts, 2u);
  EXPECT_FALSE(descriptor.index);
  EXPECT_FALSE(descriptor.data);

  std::string assembled;
  for (std::uint64_t index = 0; index < descriptor.parts; ++index) {
    BackendArtifactPart part = run(s->artifact("art_two_parts", static_cast<std::int64_t>(index)));
    EXPECT_EQ(lastQuery(), "generation=" + generation() + "&artifactId=art_two_parts&part=" + std::to_string(index));
    EXPECT_TRUE(part.matchesDescriptor(descriptor));
    EXPECT_EQ(part.index, index);
    ASSERT_TRUE(part.data);
    assembled += *part.data;
  }
  EXPECT_EQ(assembled.size(), 131073u);
  EXPECT_EQ(sha256Hex(assembled), descriptor.sha256);
  EXPECT_EQ(assembled, fake::FakeDomainPlane::artifactBytes(131073));

  BackendArtifactPart empty = run(s->artifact("art_empty", std::nullopt));
  EXPECT_EQ(empty.parts, 0u);
  expectNoViolations();
}

TEST_F(DomainSessionTest, APartThatIsNotItsOneBase64FormIsRefused) {
  auto s = session();
  BackendArtifactPart last = run(s->artifact("art_two_parts", 1));
  const std::string data = encodeBase64(*last.data);
  ASSERT_EQ(data.size(), 4u);
  ASSERT_EQ(data.substr(2), "==");
  auto answerWith = [&](JSONValue partData) {
    return fake::FakeAnswer::domain(
        JSONValue::object({{"artifactId", "art_two_parts"},
                           {"attachmentId", last.attachmentId},
                           {"mimeType", last.mimeType},
                           {"sha256", last.sha256},
                           {"bytes", 131073},
                           {"parts", 2},
                           {"part", JSONValue::object({{"index", 1}, {"data", partData}})}}));
  };
  struct Row {
    std::string name;
    JSONValue data;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"as served", data, ""},
      {"line break inside", data.substr(0, 2) + "\n" + data.substr(2), "invalid_artifact_part"},
      {"line break after", data + "\r\n", "invalid_artifact_part"},
      {"without its = signs", data.substr(0, 2), "invalid_artifact_part"},
      {"one = short", data.substr(0, 3), "invalid_artifact_part"},
      {"two bytes", encodeBase64("ab"), "invalid_artifact_part"},
  };
  for (const Row& row : rows) {
    backend.script("v1/activity/artifact", answerWith(row.data));
    EXPECT_EQ(outcome(s->artifact("art_two_parts", 1)), row.expected) << row.name;
  }
  expectNoViolations();
}

TEST_F(DomainSessionTest, ArtifactQueriesAreCheckedBeforeSending) {
  auto s = session();
  struct Row {
    std::string name;
    std::string id;
    std::optional<std::int64_t> part;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"id of 161", std::string(161, 'a'), std::nullopt, "invalid_artifact_query"},
      {"empty id", "", std::nullopt, "invalid_artifact_query"},
      {"id with a line feed", "art\n1", std::nullopt, "invalid_artifact_query"},
      {"part -1", "art_two_parts", -1, "invalid_artifact_query"},
      // Past the last part: the answer's "parts" bounds it, not the query.
      {"part 2 of 2", "art_two_parts", 2, "artifact_part_not_found 404"},
      {"id of 160", std::string(160, 'a'), std::nullopt, "artifact_not_found 404"},
  };
  for (const Row& row : rows) {
    backend.clearRequests();
    EXPECT_EQ(outcome(s->artifact(row.id, row.part)), row.expected) << row.name;
    EXPECT_EQ(sent().size(), row.expected == "invalid_artifact_query" ? 0u : 1u) << row.name;
  }
  run(s->artifact("art_two_parts", 0));
  EXPECT_EQ(lastQuery(), "generation=" + generation() + "&artifactId=art_two_parts&part=0");
}

}  // namespace
}  // namespace kw::testing
