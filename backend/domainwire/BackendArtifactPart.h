#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// One validated answer of the artifact route: the artifact's descriptor
// and, when a part was asked for, that part's bytes. Artifacts travel in
// parts of 131,072 bytes; every part but the last is full.
struct BackendArtifactPart {
  static constexpr std::uint64_t partSize = 131072;
  // The base64 length of a full part.
  static constexpr std::size_t maxPartText = 174764;

  std::string artifactId;
  std::string attachmentId;
  std::string mimeType;                // type "/" subtype
  std::uint64_t bytes = 0;             // of the whole artifact
  std::string sha256;                  // of the whole artifact, 64 lowercase hex digits
  std::uint64_t parts = 0;             // bytes / partSize, rounded up
  std::optional<std::uint64_t> index;  // the part asked for
  std::optional<std::string> data;     // its bytes, exactly when a part was asked for

  // Checks a received document against the binding's generation, the id and
  // the part asked for. Throws BackendFailure "invalid_domain_response" for
  // a wrong member set (of the answer or its part object),
  // "invalid_artifact" for a descriptor field, "invalid_artifact_part" for
  // a part that does not fit the request or the descriptor.
  BackendArtifactPart(const JSONValue& document, std::string_view generation, std::string_view requestedId,
                      std::optional<std::uint64_t> part);

  // The test of artifact and attachment ids: the record identifier rule.
  static bool recordID(std::string_view id) noexcept;

  // The same artifact, whatever the part: every field but index and data.
  bool matchesDescriptor(const BackendArtifactPart& other) const noexcept;

  friend bool operator==(const BackendArtifactPart&, const BackendArtifactPart&) = default;
};

}  // namespace kw
