#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "support/files/FileCalls.h"
#include "support/json/JSONValue.h"

namespace kw {

// The one-record journal files of the webhook configuration and runner:
// each rewritten whole through a private temporary file, flushed, renamed
// over the journal and the folder flushed, so that a crash leaves either
// the old record or the new one.
class NativeWebhookJournal {
 public:
  NativeWebhookJournal(std::filesystem::path file, std::size_t mostBytes, FileCalls& calls = FileCalls::system());

  const std::filesystem::path& file() const noexcept { return file_; }

  // The stored record, or none when there is no file. A file that is not a
  // regular file (a link, a folder) or is over the size cap throws
  // "invalid_webhook_journal"; other read errors and a document that is not
  // JSON pass through.
  std::optional<JSONValue> read() const;
  // Creates the folder (0700) when missing, then replaces the file (0600);
  // a failure to create, flush or rename the file, or to flush the folder,
  // throws "webhook_journal_write_failed".
  void save(const JSONValue& record) const;
  // Removes the file when there is one (an error of the removal passes
  // through) and flushes the folder ("webhook_journal_write_failed").
  void clear() const;

 private:
  std::filesystem::path file_;
  std::size_t mostBytes_;
  FileCalls& calls_;
};

}  // namespace kw
