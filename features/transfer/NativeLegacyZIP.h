#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kw {

// Writes the legacy package's archive: a plain single-volume ZIP whose
// entries are stored, with every header byte fixed (version 20, MS-DOS host,
// no attributes, the date 2000-01-01 00:00, no extra fields, no data
// descriptors, no Zip64), so that the same inputs always give the same bytes
// and the backend's reader sees exactly one form. A value that would need
// Zip64 is refused with "legacy_package_too_large".
struct NativeLegacyZIP {
  struct Entry {
    std::string name;  // written as its bytes (UTF-8), unchanged
    std::filesystem::path source;
  };

  // Creates `output` (which must not exist) with mode 0600 and writes the
  // entries in order, streaming each source twice (CRC, then copy) in chunks
  // of 65,536 bytes; `checkCancelled` runs before every non-empty chunk and
  // stops the write by throwing. On any failure after the file was created
  // it is removed and the first error passes on; a failed close or removal
  // is only reported. On success the archive is synced to stable storage.
  static void write(const std::filesystem::path& output, const std::vector<Entry>& files,
                    const std::function<void()>& checkCancelled);
  // The same with a smaller limit in place of `limit`, so that tests reach
  // each refusal without writing four gigabytes.
  static void write(const std::filesystem::path& output, const std::vector<Entry>& files,
                    const std::function<void()>& checkCancelled, std::uint64_t sizeLimit);

  // Largest entry, header offset and directory size that fit the 32-bit
  // fields: 0xFFFFFFFF is the Zip64 marker and never written.
  static constexpr std::uint64_t limit = 0xFFFFFFFEull;
};

}  // namespace kw
