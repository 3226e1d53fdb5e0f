#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "backend/domainwire/BackendArtifactPart.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"

namespace kw {

// Brings one artifact the backend keeps onto this machine so that the
// desktop can open it: fetches its descriptor and then every part in order,
// writes them to a private partial file while hashing them, checks size and
// SHA-256 against the descriptor and gives the file its final name. Keeps
// one finished download, the last; clearing deletes it and stops a running
// download at its next fetch. Lives on the main executor.
class NativeRemoteArtifactCache final : public NativeRemoteArtifact {
 public:
  // The descriptor (no part) or one part of an artifact.
  using Fetch = std::function<Task<BackendArtifactPart>(std::string id, std::optional<std::int64_t> part)>;

  NativeRemoteArtifactCache(std::filesystem::path directory, Fetch fetch);
  ~NativeRemoteArtifactCache() override;

  // The finished file, named by a fresh UUID and the type's extension.
  // Fails with the backend failures "artifact_download_in_progress",
  // "artifact_preview_type_unsupported", "artifact_cache_write_failed",
  // "artifact_changed" and "artifact_checksum_mismatch", the fetch's own
  // failures, file errors, and a cancellation when cleared meanwhile.
  Task<std::filesystem::path> download(std::string id) override;
  void clear() override;

  const std::optional<std::filesystem::path>& current() const { return current_; }
  bool busy() const { return busy_; }

  // The extension of a supported type, or none.
  static std::optional<std::string> extension(const std::string& mimeType);

 private:
  std::filesystem::path directory_;
  Fetch fetch_;
  std::optional<std::filesystem::path> current_;
  bool busy_ = false;
  std::int64_t epoch_ = 0;
  Liveness life_;
};

}  // namespace kw
