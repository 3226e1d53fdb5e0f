#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/transport/BackendBinding.h"
#include "store/NativeStoreSeams.h"
#include "support/json/JSONValue.h"

namespace kw {

// The screenshots kept on this machine behind the uploaded screen facts, so
// the user can look at them later: one PNG per artifact and one record in
// "index.json", all in the binding's artifacts folder. An artifact is
// retained when its fact enters the buffer, confirmed once the backend
// accepted the batch, and removed when never confirmed or its retention
// days are up. Files are named only by ids this store makes, and a file is
// served only after its size and digest are checked on the opened
// descriptor, so nothing placed in the folder is ever handed out.
class NativeCaptureArtifactStore : public NativeCaptureArtifacts {
 public:
  struct Record {
    std::string id;
    std::string sourceId;
    std::int64_t capturedAt = 0;
    std::string mode;
    std::int64_t retentionDays = 0;
    std::int64_t bytes = 0;
    std::string sha256;
    std::optional<std::string> batchId;
    std::optional<std::string> factId;
    friend bool operator==(const Record&, const Record&) = default;
  };

  static constexpr const char* indexFileName = "index.json";
  static constexpr std::size_t mostIndexBytes = 134'217'728;
  static constexpr std::int64_t mostImageBytes = 4'194'304;
  static constexpr std::int64_t mostImageSide = 16'384;
  static constexpr std::int64_t dayMilliseconds = 86'400'000;

  // Opens the store; discards the unconfirmed artifacts an earlier run left.
  // "invalid_artifact_cache", BackendFailure "artifact_binding_mismatch", or
  // the file system's and the decoder's own errors.
  NativeCaptureArtifactStore(std::filesystem::path directory, BackendBinding binding);

  // The new artifact's id, or none for the mode "none"
  // ("invalid_artifact_policy", "invalid_capture_artifact").
  std::optional<std::string> retain(std::string_view png, const std::string& sourceId, std::int64_t capturedAt,
                                    const std::string& mode, std::int64_t retentionDays);
  // Ties the artifacts of these source ids to the batch ("invalid_artifact_receipt").
  void confirm(const std::vector<std::string>& sourceIds, const std::string& batchId,
               const std::vector<std::string>& factIds);
  JSONValue items(const std::string& batchId) const override;
  std::filesystem::path file(const std::string& id) const override;
  void discardUnconfirmed();
  void prune(std::int64_t now) override;

  const std::vector<Record>& records() const noexcept { return records_; }
  const std::filesystem::path& directory() const noexcept { return directory_; }

 private:
  void save();
  void remove(const std::function<bool(const Record&)>& selected);
  std::filesystem::path imagePath(const std::string& id) const;

  std::filesystem::path directory_;
  BackendBinding binding_;
  std::vector<Record> records_;
};

}  // namespace kw
