#include "backend/domainwire/BackendArtifactPart.h"

#include <cmath>

#include "backend/domainwire/NativeDomainWire.h"
#include "support/base/Base64.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"

namespace kw {

namespace {

void require(bool accepted, const char* code) {
  if (!accepted) throw NativeDomainWire::failure(code);
}

const std::string* stringMember(const JSONValue& document, std::string_view name) {
  return document.find(name)->string();
}

bool isMediaType(const std::string& text) {
  static const text::Regex pattern("^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+$");
  return text::utf16Length(text) <= 160 && pattern.find(std::string_view(text));
}

bool isDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::uint64_t> count(const JSONValue& value) {
  if (!NativeDomainWire::isCount(value)) return std::nullopt;
  return static_cast<std::uint64_t>(*value.number());
}

}  // namespace

BackendArtifactPart::BackendArtifactPart(const JSONValue& document, std::string_view generation,
                                         std::string_view requestedId, std::optional<std::uint64_t> part) {
  constexpr const char* invalid = "invalid_artifact";
  constexpr const char* invalidPart = "invalid_artifact_part";
  NativeDomainWire::exact(document,
                          {"generation", "artifactId", "attachmentId", "mimeType", "sha256", "bytes", "parts", "part"});
  const std::string* answeredGeneration = stringMember(document, "generation");
  require(answeredGeneration && *answeredGeneration == generation, invalid);
  const std::string* answeredId = stringMember(document, "artifactId");
  require(answeredId && text::canonicallyEqual(*answeredId, requestedId), invalid);
  const std::string* attachment = stringMember(document, "attachmentId");
  require(attachment && recordID(*attachment), invalid);
  const std::string* media = stringMember(document, "mimeType");
  require(media && isMediaType(*media), invalid);
  const std::string* digest = stringMember(document, "sha256");
  require(digest && isDigest(*digest), invalid);
  const std::optional<std::uint64_t> size = count(*document.find("bytes"));
  require(size.has_value(), invalid);
  const std::optional<std::uint64_t> partCount = count(*document.find("parts"));
  require(partCount.has_value(), invalid);
  require(*partCount == (*size + partSize - 1) / partSize, invalid);

  artifactId = *answeredId;
  attachmentId = *attachment;
  mimeType = *media;
  bytes = *size;
  sha256 = *digest;
  parts = *partCount;

  const JSONValue& partObject = *document.find("part");
  if (!part) {
    require(partObject.isNull(), invalidPart);
    return;
  }
  NativeDomainWire::exact(partObject, {"index", "data"});
  require(*part < parts, invalidPart);
  const std::optional<double> answeredIndex = partObject.find("index")->number();
  require(answeredIndex && *answeredIndex == static_cast<double>(*part), invalidPart);
  const std::string* text = partObject.find("data")->string();
  require(text && text->size() <= maxPartText, invalidPart);
  // Strict decoding, and the decoded bytes must give back exactly this
  // text: one artifact has one base64 form.
  std::optional<std::string> decoded = decodeBase64Strict(*text);
  require(decoded && encodeBase64(*decoded) == *text, invalidPart);
  const std::uint64_t remaining = bytes - *part * partSize;
  require(decoded->size() == (remaining > partSize - 1 ? partSize : remaining), invalidPart);
  index = *part;
  data = std::move(*decoded);
}

bool BackendArtifactPart::recordID(std::string_view id) noexcept { return NativeDomainWire::isRecordIdentifier(id); }

bool BackendArtifactPart::matchesDescriptor(const BackendArtifactPart& other) const noexcept {
  return artifactId == other.artifactId && attachmentId == other.attachmentId && mimeType == other.mimeType &&
         bytes == other.bytes && sha256 == other.sha256 && parts == other.parts;
}

}  // namespace kw
