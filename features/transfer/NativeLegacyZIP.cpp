#include "features/transfer/NativeLegacyZIP.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "features/transfer/NativeLegacyFailure.h"
#include "support/files/UniqueFd.h"

namespace kw {

namespace {

constexpr std::size_t chunkSize = 65536;
constexpr std::uint32_t utf8Names = 0x0800;
constexpr std::uint32_t version20 = 20;
constexpr std::uint32_t dosDate2000 = 0x2821;

struct Field {
  std::uint32_t value;
  int width;
};

// Little-endian fields, as every ZIP header is laid out.
void appendFields(std::string& out, std::initializer_list<Field> fields) {
  for (const Field& f : fields)
    for (int i = 0; i < f.width; ++i) out.push_back(static_cast<char>(i < 4 ? (f.value >> (8 * i)) & 0xFF : 0));
}

[[noreturn]] void tooLarge() { throw NativeLegacyFailure("legacy_package_too_large"); }

// Reads up to one chunk; 0 at the end. EINTR is retried.
std::size_t readChunk(int fd, char* buffer) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, chunkSize);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throwSystemError();
  }
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throwSystemError();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void closeReported(UniqueFd& fd) {
  if (int error = fd.close()) recordLegacyCleanupFailure(error, "zip_close");
}

// One archive being written: the output, the source of the current entry and
// the central directory built as the entries go by.
class Writer {
 public:
  Writer(UniqueFd output, const std::function<void()>& checkCancelled, std::uint64_t limit)
      : out_(std::move(output)), checkCancelled_(checkCancelled), limit_(limit) {}

  void add(const NativeLegacyZIP::Entry& entry) {
    UniqueFd source(::open(entry.source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) throwSystemError();
    source_ = std::move(source);

    std::uint64_t length = 0;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (;;) {
      std::size_t n = readChunk(source_.get(), buffer_);
      if (n == 0) break;
      if (checkCancelled_) checkCancelled_();
      crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer_), static_cast<uInt>(n));
      length += n;
    }
    if (length > limit_) tooLarge();
    if (offset_ > limit_) tooLarge();
    if (entry.name.size() > 0xFFFF) tooLarge();
    const auto size = static_cast<std::uint32_t>(length);
    const auto nameLength = static_cast<std::uint32_t>(entry.name.size());
    const auto header = static_cast<std::uint32_t>(offset_);
    const auto checksum = static_cast<std::uint32_t>(crc);

    std::string local;
    appendFields(local, {{0x04034B50, 4},
                         {version20, 2},
                         {utf8Names, 2},
                         {0, 2},
                         {0, 2},
                         {dosDate2000, 2},
                         {checksum, 4},
                         {size, 4},
                         {size, 4},
                         {nameLength, 2},
                         {0, 2}});
    local += entry.name;
    put(local);

    if (::lseek(source_.get(), 0, SEEK_SET) != 0) throwSystemError();
    for (;;) {
      std::size_t n = readChunk(source_.get(), buffer_);
      if (n == 0) break;
      if (checkCancelled_) checkCancelled_();
      put(std::string_view(buffer_, n));
    }

    appendFields(directory_, {{0x02014B50, 4},
                              {version20, 2},
                              {version20, 2},
                              {utf8Names, 2},
                              {0, 2},
                              {0, 2},
                              {dosDate2000, 2},
                              {checksum, 4},
                              {size, 4},
                              {size, 4},
                              {nameLength, 2},
                              {0, 2},
                              {0, 2},
                              {0, 2},
                              {0, 2},
                              {0, 4},
                              {header, 4}});
    directory_ += entry.name;
    ++entries_;
    closeReported(source_);
  }

  void finish() {
    if (offset_ > limit_) tooLarge();
    if (directory_.size() > limit_) tooLarge();
    if (entries_ > 0xFFFF) tooLarge();
    const auto start = static_cast<std::uint32_t>(offset_);
    const auto length = static_cast<std::uint32_t>(directory_.size());
    const auto count = static_cast<std::uint32_t>(entries_);
    put(directory_);
    std::string end;
    appendFields(end, {{0x06054B50, 4}, {0, 2}, {0, 2}, {count, 2}, {count, 2}, {length, 4}, {start, 4}, {0, 2}});
    put(end);
    if (::fsync(out_.get()) != 0) throwSystemError();
    closeReported(out_);
  }

  // Closes whatever is still open after a failure; nothing is thrown.
  void abandon() {
    closeReported(source_);
    closeReported(out_);
  }

 private:
  void put(std::string_view bytes) {
    writeAll(out_.get(), bytes);
    offset_ += bytes.size();
  }

  UniqueFd out_;
  UniqueFd source_;
  const std::function<void()>& checkCancelled_;
  const std::uint64_t limit_;
  std::string directory_;
  std::uint64_t offset_ = 0;
  std::size_t entries_ = 0;
  char buffer_[chunkSize];
};

}  // namespace

void NativeLegacyZIP::write(const std::filesystem::path& output, const std::vector<Entry>& files,
                            const std::function<void()>& checkCancelled) {
  write(output, files, checkCancelled, limit);
}

void NativeLegacyZIP::write(const std::filesystem::path& output, const std::vector<Entry>& files,
                            const std::function<void()>& checkCancelled, std::uint64_t sizeLimit) {
  // Created exclusively, with its final mode, in one step: nothing else can
  // be at the path, and no moment exists where the file is readable by others.
  UniqueFd fd(::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) throwSystemError();
  auto writer = std::make_unique<Writer>(std::move(fd), checkCancelled, std::min(sizeLimit, limit));
  try {
    for (const Entry& entry : files) writer->add(entry);
    writer->finish();
  } catch (...) {
    writer->abandon();
    if (::unlink(output.c_str()) != 0) recordLegacyCleanupFailure(errno, "zip_cleanup");
    throw;
  }
}

}  // namespace kw
