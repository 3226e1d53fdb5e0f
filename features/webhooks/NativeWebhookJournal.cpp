#include "features/webhooks/NativeWebhookJournal.h"

#include <cerrno>
#include <system_error>

#include "backend/failure/BackendFailure.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"

namespace kw {

NativeWebhookJournal::NativeWebhookJournal(std::filesystem::path file, std::size_t mostBytes, FileCalls& calls)
    : file_(std::move(file)), mostBytes_(mostBytes), calls_(calls) {}

std::optional<JSONValue> NativeWebhookJournal::read() const {
  std::error_code error;
  // Replaced only whole by rename: a second name on it does no harm.
  const std::optional<std::string> bytes = readCheckedFile(file_, mostBytes_, error, HardLinks::accept);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    const int code = error.value();
    if (error.category() == std::generic_category() &&
        (code == EFBIG || code == EINVAL || code == ELOOP || code == EISDIR)) {
      throw BackendFailure("invalid_webhook_journal");
    }
    throw std::system_error(error, file_.filename().string());
  }
  return parseJSON(*bytes);
}

void NativeWebhookJournal::save(const JSONValue& record) const {
  createPrivateDirectories(folderOf(file_));
  const std::string bytes = writeJSON(record);
  try {
    atomicWrite(file_, bytes, calls_);
  } catch (const AtomicWriteError&) {
    throw BackendFailure("webhook_journal_write_failed");
  }
}

void NativeWebhookJournal::clear() const {
  std::error_code error;
  const bool removed = std::filesystem::remove(file_, error);
  if (error) throw std::system_error(error, file_.filename().string());
  if (removed && syncDirectory(folderOf(file_), calls_) != 0) throw BackendFailure("webhook_journal_write_failed");
}

}  // namespace kw
