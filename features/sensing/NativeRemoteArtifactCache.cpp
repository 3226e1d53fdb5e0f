#include "features/sensing/NativeRemoteArtifactCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/async/Cancellation.h"
#include "support/base/Digest.h"
#include "support/base/UUID.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"

namespace kw {

namespace {

// The partial file of one download: closed and deleted on every way out
// unless it was put in place.
class PartialFile {
 public:
  PartialFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PartialFile() {
    close();
    if (!kept_) ::unlink(path_.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  void keep() { kept_ = true; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::filesystem::path path_;
  int fd_;
  bool kept_ = false;
};

// Clears the busy flag on every way out, while its owner lives.
class BusyScope {
 public:
  BusyScope(bool& busy, LivenessToken alive) : busy_(busy), alive_(std::move(alive)) { busy_ = true; }
  ~BusyScope() {
    if (alive_) busy_ = false;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
  LivenessToken alive_;
};

}  // namespace

NativeRemoteArtifactCache::NativeRemoteArtifactCache(std::filesystem::path directory, Fetch fetch)
    : directory_(std::move(directory)), fetch_(std::move(fetch)) {}

NativeRemoteArtifactCache::~NativeRemoteArtifactCache() = default;

std::optional<std::string> NativeRemoteArtifactCache::extension(const std::string& mimeType) {
  if (mimeType == "image/png") return "png";
  if (mimeType == "image/jpeg") return "jpg";
  if (mimeType == "image/webp") return "webp";
  if (mimeType == "application/pdf") return "pdf";
  if (mimeType == "text/plain") return "txt";
  if (mimeType == "application/json") return "json";
  return std::nullopt;
}

Task<std::filesystem::path> NativeRemoteArtifactCache::download(std::string id) {
  if (busy_) throw BackendFailure("artifact_download_in_progress");
  const LivenessToken alive = life_.token();
  const BusyScope busy(busy_, alive);
  const std::int64_t epoch = epoch_;
  // Whether clear() ran, or the cache was dropped, while a fetch ran.
  auto stale = [&] { return !alive || epoch_ != epoch; };
  const Fetch fetch = fetch_;
  const std::filesystem::path directory = directory_;

  auto describing = fetch(id, std::nullopt);
  const BackendArtifactPart descriptor = co_await describing;
  if (stale()) throw CancellationError();
  const std::optional<std::string> suffix = extension(descriptor.mimeType);
  if (!suffix) throw BackendFailure("artifact_preview_type_unsupported");
  createPrivateDirectories(directory);

  const std::filesystem::path partialPath = directory / (makeUUID() + ".partial");
  const int fd = ::open(partialPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw BackendFailure("artifact_cache_write_failed");
  PartialFile partial(partialPath, fd);

  SHA256Hasher hasher;
  std::uint64_t written = 0;
  for (std::uint64_t index = 0; index < descriptor.parts; ++index) {
    co_await checkCancellation();
    auto fetching = fetch(id, static_cast<std::int64_t>(index));
    const BackendArtifactPart part = co_await fetching;
    if (stale()) throw CancellationError();
    if (!part.matchesDescriptor(descriptor) || part.index != index || !part.data) {
      throw BackendFailure("artifact_changed");
    }
    if (const int error = writeAll(partial.fd(), *part.data)) throw std::system_error(error, std::generic_category());
    hasher.update(*part.data);
    written += part.data->size();
  }
  co_await checkCancellation();
  if (stale()) throw CancellationError();
  if (written != descriptor.bytes || lowerHex(hasher.finish()) != descriptor.sha256) {
    throw BackendFailure("artifact_checksum_mismatch");
  }
  if (::fsync(partial.fd()) != 0) throw std::system_error(errno, std::generic_category());
  const std::filesystem::path finished = directory / (makeUUID() + "." + *suffix);
  if (::rename(partial.path().c_str(), finished.c_str()) != 0) throw std::system_error(errno, std::generic_category());
  partial.keep();
  clear();
  current_ = finished;
  co_return finished;
}

void NativeRemoteArtifactCache::clear() {
  ++epoch_;
  if (current_) ::unlink(current_->c_str());
  current_.reset();
}

}  // namespace kw
