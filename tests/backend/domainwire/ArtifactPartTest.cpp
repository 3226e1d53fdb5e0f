#include <openssl/sha.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/domainwire/BackendArtifactPart.h"
#include "support/base/Base64.h"
#include "tests/backend/domainwire/DomainFixture.h"

namespace kw {
namespace {

using testing::domainFixture;
using testing::expectBreakages;
using testing::failureCode;
using testing::json;
using testing::with;
using testing::without;

constexpr const char* kGeneration = "gen_domain_1";

std::string hex(const unsigned char* bytes, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string sha256(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return hex(digest, sizeof digest);
}

std::string validated(const JSONValue& document, std::optional<std::uint64_t> part, const char* id = "art_1") {
  return failureCode([&] { BackendArtifactPart(document, kGeneration, id, part); });
}

TEST(ArtifactParts, Breakages) {
  expectBreakages({.fixture = "artifact.descriptor",
                   .validate = [](const JSONValue& v) { BackendArtifactPart(v, kGeneration, "art_1", std::nullopt); },
                   .code = "invalid_artifact",
                   .exactObjects = {""},
                   .overrides = {{"part", "wrongKind", "invalid_artifact_part"}}});
  expectBreakages(
      {.fixture = "artifact.part",
       .validate = [](const JSONValue& v) { BackendArtifactPart(v, kGeneration, "art_1", 0); },
       .code = "invalid_artifact",
       .exactObjects = {"", "part"},
       .overrides = {{"part/*", "wrongKind", "invalid_artifact_part"}, {"part/*", "null", "invalid_artifact_part"}}});
}

TEST(ArtifactParts, RecordOfADescriptorAndAPart) {
  const BackendArtifactPart descriptor(domainFixture("artifact.descriptor"), kGeneration, "art_1", std::nullopt);
  const BackendArtifactPart part(domainFixture("artifact.part"), kGeneration, "art_1", 0);
  EXPECT_EQ(descriptor.mimeType, "text/plain");
  EXPECT_EQ(descriptor.bytes, 5u);
  EXPECT_EQ(descriptor.parts, 1u);
  EXPECT_FALSE(descriptor.index);
  EXPECT_FALSE(descriptor.data);
  EXPECT_EQ(part.index, 0u);
  EXPECT_EQ(part.data, "hello");
  EXPECT_EQ(sha256(*part.data), descriptor.sha256);
  EXPECT_TRUE(part.matchesDescriptor(descriptor));
  EXPECT_FALSE(part == descriptor);
}

// The parts of an artifact one byte longer than a part: a full part 0 and
// a part 1 of one byte, which assemble to the bytes the digest names.
TEST(ArtifactParts, AssemblesAnArtifactOfTwoParts) {
  std::string bytes(131073, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  JSONValue descriptor = domainFixture("artifact.descriptor");
  descriptor = with(with(with(descriptor, "bytes", 131073), "parts", 2), "sha256", sha256(bytes));
  auto partOf = [&](std::uint64_t index) {
    const std::string slice = bytes.substr(index * 131072, 131072);
    return with(descriptor, "part",
                JSONValue::object({{"index", static_cast<std::int64_t>(index)}, {"data", encodeBase64(slice)}}));
  };
  const BackendArtifactPart head(descriptor, kGeneration, "art_1", std::nullopt);
  std::string assembled;
  for (std::uint64_t index = 0; index < head.parts; ++index) {
    const BackendArtifactPart part(partOf(index), kGeneration, "art_1", index);
    ASSERT_TRUE(part.matchesDescriptor(head));
    assembled += *part.data;
  }
  EXPECT_EQ(head.parts, 2u);
  EXPECT_EQ(BackendArtifactPart(partOf(1), kGeneration, "art_1", 1).data->size(), 1u);
  EXPECT_EQ(sha256(assembled), head.sha256);

  // One of a part's bytes short, or a part 1 where the descriptor has 2.
  const std::string shortPart = encodeBase64(bytes.substr(0, 131071));
  EXPECT_EQ(validated(with(partOf(0), "part/data", shortPart), 0), "invalid_artifact_part");
  EXPECT_EQ(validated(partOf(1), 2), "invalid_artifact_part");
  EXPECT_EQ(validated(partOf(1), 0), "invalid_artifact_part");
}

// Validation for the artifact "art_1" with the part asked for.
std::function<void(const JSONValue&)> askedFor(std::optional<std::uint64_t> part) {
  return [part](const JSONValue& v) { BackendArtifactPart(v, kGeneration, "art_1", part); };
}

TEST(ArtifactParts, Edges) {
  const JSONValue descriptor = domainFixture("artifact.descriptor");
  const JSONValue part = domainFixture("artifact.part");
  constexpr const char* invalid = "invalid_artifact";
  constexpr const char* invalidPart = "invalid_artifact_part";
  constexpr const char* memberSet = "invalid_domain_response";
  const JSONValue empty = with(with(descriptor, "bytes", 0), "parts", 0);
  testing::expectEdges(
      askedFor(std::nullopt),
      {
          {"empty artifact, no parts",
           with(empty, "sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"), ""},
          {"131072 bytes in one part", with(with(descriptor, "bytes", 131072), "parts", 1), ""},
          {"131073 bytes in two parts", with(with(descriptor, "bytes", 131073), "parts", 2), ""},
          {"131072 bytes in three parts", with(with(descriptor, "bytes", 131072), "parts", 3), invalid},
          {"fractional size", with(descriptor, "bytes", 1.5), invalid},
          {"negative size", with(descriptor, "bytes", -1), invalid},
          {"upper-case digest", with(descriptor, "sha256", std::string(64, 'A')), invalid},
          {"digest of 63 digits", with(descriptor, "sha256", std::string(63, 'a')), invalid},
          {"media type without a slash", with(descriptor, "mimeType", "textplain"), invalid},
          {"media type with a space", with(descriptor, "mimeType", "text/plain; charset"), invalid},
          {"media type of 161 units", with(descriptor, "mimeType", "a/" + std::string(159, 'b')), invalid},
          {"another generation", with(descriptor, "generation", "gen_other"), invalid},
          {"another artifact", with(descriptor, "artifactId", "art_2"), invalid},
          {"attachment id with a line feed", with(descriptor, "attachmentId", "att\n1"), invalid},
          {"a second id at the top", with(descriptor, "id", "art_1"), memberSet},
          {"descriptor answered with a part", part, invalidPart},
      });
  testing::expectEdges(
      askedFor(0),
      {
          {"empty artifact asked for part 0", with(with(part, "bytes", 0), "parts", 0), invalidPart},
          {"part answered without one", descriptor, memberSet},
          {"part with a third member", with(part, "part/size", 5), memberSet},
          {"part of another index", with(part, "part/index", 1), invalidPart},
          {"base64 with a line break", with(part, "part/data", "aGVs\nbG8="), invalidPart},
          {"base64 without its padding", with(part, "part/data", "aGVsbG8"), invalidPart},
          {"base64 with stray bits", with(part, "part/data", "aGVsbG9="), invalidPart},
          {"base64 of another length", with(part, "part/data", "aGVsbA=="), invalidPart},
          {"base64 over a full part's length", with(part, "part/data", std::string(174768, 'A')), invalidPart},
      });
  testing::expectEdges(askedFor(1), {{"part past the last", part, invalidPart}});

  EXPECT_TRUE(BackendArtifactPart::recordID(std::string(160, 'a')));
  for (const std::string& id : {std::string(161, 'a'), std::string(), std::string("a\nb")})
    EXPECT_FALSE(BackendArtifactPart::recordID(id)) << id;
}

}  // namespace
}  // namespace kw
