#include "features/corrections/NativeJournaledActivityCorrectionUndo.h"

#include <system_error>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/async/CancellationError.h"
#include "support/base/Digest.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

constexpr const char* undoAction = "undo-activity-correction";

bool isText(const JSONValue* value, const std::string& expected) {
  return value != nullptr && value->string() != nullptr && *value->string() == expected;
}

}  // namespace

JSONValue NativeJournaledActivityCorrectionUndo::Request::json() const {
  return JSONValue::object({{"binding", binding.json()},
                            {"token", token},
                            {"operationId", operationId},
                            {"expectedRevision", expectedRevision}});
}

NativeJournaledActivityCorrectionUndo::Request NativeJournaledActivityCorrectionUndo::Request::fromJSON(
    const JSONValue& value) {
  const JSONRecordReader reader(value, "");
  Request request;
  request.binding = BackendBinding::fromJSON(reader.required("binding"), "binding");
  request.token = reader.string("token");
  request.operationId = reader.string("operationId");
  request.expectedRevision = reader.integer("expectedRevision");
  return request;
}

NativeJournaledActivityCorrectionUndo::NativeJournaledActivityCorrectionUndo(BackendBinding binding,
                                                                             std::filesystem::path directory,
                                                                             NativeCorrectionUndoCalls calls,
                                                                             FileCalls& files)
    : binding_(std::move(binding)), directory_(std::move(directory)), calls_(std::move(calls)), files_(files) {}

std::filesystem::path NativeJournaledActivityCorrectionUndo::journalFile(std::string_view token) const {
  return directory_ / (sha256Hex(token) + ".json");
}

Task<std::optional<JSONValue>> NativeJournaledActivityCorrectionUndo::undo(std::string token, bool recovering) {
  if (token.empty()) throw BackendFailure("invalid_activity_edit");
  const std::filesystem::path file = journalFile(token);
  std::optional<Request> journaled = readJournal(file);

  if (!journaled) {
    if (recovering) co_return std::nullopt;
    Request request;
    request.binding = binding_;
    request.token = std::move(token);
    request.operationId = makeUUID();
    // A failed read ends the undo before anything is written: nothing was
    // sent, so the next call starts afresh.
    auto read = calls_.revision();
    request.expectedRevision = co_await read;
    writeJournal(file, request);
    auto sent = submit(std::move(request));
    co_return co_await sent;
  }

  // A file named for this token that holds another binding or token is not
  // ours to resume: sending its operation here could undo under the wrong
  // account, or the wrong correction.
  if (!(journaled->binding == binding_) || journaled->token != token || !isUUIDText(journaled->operationId) ||
      journaled->expectedRevision < 0) {
    throw BackendFailure("correction_binding_mismatch");
  }
  // An earlier undo of this token may have reached the backend: its receipt
  // settles it. Only an operation the backend has never seen is sent again,
  // under the same id and expected revision.
  try {
    auto read = calls_.receipt(journaled->operationId);
    JSONValue answer = co_await read;
    co_return checked(std::move(answer), *journaled);
  } catch (const BackendFailure& failure) {
    if (failure.code() != "not_found") throw;
  }
  if (recovering) co_return std::nullopt;
  auto sent = submit(std::move(*journaled));
  co_return co_await sent;
}

Task<JSONValue> NativeJournaledActivityCorrectionUndo::submit(Request request) {
  try {
    auto sent = calls_.submit(request.token, request.expectedRevision, request.operationId);
    JSONValue answer = co_await sent;
    co_return checked(std::move(answer), request);
  } catch (const BackendFailure& failure) {
    if (!failure.outcomeUnknown()) throw;
  }
  // The undo may or may not have been applied: only its receipt tells. No
  // second submission here; the caller's next undo of the token asks again.
  try {
    auto read = calls_.receipt(request.operationId);
    JSONValue answer = co_await read;
    co_return checked(std::move(answer), request);
  } catch (const CancellationError&) {
    throw;
  } catch (...) {
  }
  throw BackendFailure("activity_operation_outcome_unknown", std::nullopt, true);
}

JSONValue NativeJournaledActivityCorrectionUndo::checked(JSONValue answer, const Request& request) const {
  const JSONValue* result = answer.find("result");
  const bool proves = answer.isObject() && isText(answer.find("generation"), binding_.generation) &&
                      isText(answer.find("operationId"), request.operationId) &&
                      isText(answer.find("action"), undoAction) && result != nullptr && result->isObject() &&
                      isText(result->find("undoToken"), request.token) && isText(result->find("state"), "undone");
  if (!proves) throw BackendFailure("invalid_activity_receipt", std::nullopt, true);
  return answer;
}

std::optional<NativeJournaledActivityCorrectionUndo::Request> NativeJournaledActivityCorrectionUndo::readJournal(
    const std::filesystem::path& file) const {
  std::error_code error;
  // The journal is only ever replaced whole by rename, so a second name on
  // it changes nothing we read; a link or anything but a regular file is
  // refused on the opened descriptor.
  const std::optional<std::string> bytes = readCheckedFile(file, mostJournalBytes, error, HardLinks::accept);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    throw std::system_error(error, file.filename().string());
  }
  return Request::fromJSON(parseJSON(*bytes));
}

void NativeJournaledActivityCorrectionUndo::writeJournal(const std::filesystem::path& file,
                                                         const Request& request) const {
  createPrivateDirectories(directory_);
  const std::string bytes = writeJSON(request.json());
  // The temporary file is private from its creation, so the token is never
  // readable by others, not even for a moment.
  try {
    atomicWrite(file, bytes, files_);
  } catch (const AtomicWriteError& failure) {
    // Not on disk for sure: the journal cannot be trusted to outlive a
    // crash, so the undo must not be sent.
    if (failure.step() == AtomicWriteError::Step::sync || failure.step() == AtomicWriteError::Step::syncFolder) {
      throw BackendFailure("correction_journal_write_failed");
    }
    throw;
  }
}

}  // namespace kw
