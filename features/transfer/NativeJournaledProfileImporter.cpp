#include "features/transfer/NativeJournaledProfileImporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "features/transfer/NativeLegacyProfilePackage.h"
#include "features/transfer/NativeProfilePath.h"
#include "services/NativeFailureReport.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationCheck.h"
#include "support/async/CancellationError.h"
#include "support/async/OnWorker.h"
#include "support/async/Sleep.h"
#include "support/base/Digest.h"
#include "support/base/UUID.h"
#include "support/files/PrivateDirectories.h"
#include "support/files/UniqueFd.h"

namespace kw {

namespace {

// The backend failure inside `error`, if it is one.
std::optional<BackendFailure> backendFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& failure) {
    return failure;
  } catch (...) {
    return std::nullopt;
  }
}

bool hasStatus(const std::exception_ptr& error, std::int64_t status) {
  const auto failure = backendFailure(error);
  return failure && failure->status() == status;
}

// Worth another round of the confirmation: the backend or the way to it
// was briefly away. A mismatch never is.
bool retryable(const std::exception_ptr& error) {
  const auto failure = backendFailure(error);
  if (!failure) return false;
  if (failure->code() == "backend_unreachable" || failure->code() == "response_interrupted") return true;
  const std::int64_t status = failure->status().value_or(0);
  return status == 408 || status == 500 || status == 502 || status == 503 || status == 504;
}

// What a build leaves in a work folder when it is stopped by a crash: the
// package file without its fingerprint, and the builder's scratch folders.
void removeLeftovers(const std::filesystem::path& work, const std::filesystem::path& package) {
  std::filesystem::remove(package);
  for (const auto& entry : std::filesystem::directory_iterator(work)) {
    if (entry.path().filename().string().starts_with("legacy-")) std::filesystem::remove_all(entry.path());
  }
}

Task<void> buildPackage(std::shared_ptr<NativeLegacyProfileKeyProviding> provider, std::filesystem::path source,
                        std::filesystem::path output) {
  std::vector<SecureBytes> keys;
  if (provider) {
    auto asked = provider->keys();
    keys = co_await asked;
  } else {
    co_await checkCancellation();
  }
  // The builder wipes the keys it is given when it ends, whatever the
  // outcome; `keys` holds none afterwards.
  auto build = NativeLegacyProfilePackage::buildInBackground(std::move(source), std::move(output), std::move(keys));
  co_await build;
}

}  // namespace

NativeJournaledProfileImporter::NativeJournaledProfileImporter(std::filesystem::path directory,
                                                               std::shared_ptr<NativeBackendConnection> connection,
                                                               HttpConfiguration configuration,
                                                               std::shared_ptr<NativeLegacyProfileKeyProviding> keys,
                                                               bool sandboxed)
    : directory_(std::move(directory)),
      connection_(std::move(connection)),
      configuration_(std::move(configuration)),
      keys_(std::move(keys)),
      sandboxed_(sandboxed),
      pending_(ProfileImportJournal::load(directory_)) {}

NativeJournaledProfileImporter::~NativeJournaledProfileImporter() {
  if (packageTaskRunning()) exportTask_.cancel();
}

std::optional<JSONValue> NativeJournaledProfileImporter::pending() const {
  if (!pending_) return std::nullopt;
  return pending_->json();
}

void NativeJournaledProfileImporter::save() { ProfileImportJournal::save(directory_, *pending_); }

void NativeJournaledProfileImporter::clear() {
  if (!pending_) return;
  ProfileImportJournal::clear(directory_, *pending_);
  pending_.reset();
  releaseSource();
}

Task<void> NativeJournaledProfileImporter::cancellationPoint() {
  const bool cancelled = co_await isCancelled();
  if (stopped_ || cancelled) {
    releaseSource();
    throw CancellationError();
  }
}

Task<std::shared_ptr<BackendControlClient>> NativeJournaledProfileImporter::controlClient() const {
  auto asked = connection_->control(configuration_, std::nullopt);
  co_return co_await asked;
}

Task<NativeJournaledProfileImporter::Session> NativeJournaledProfileImporter::begin(std::filesystem::path source,
                                                                                    bool replaceProfile) {
  if (pending_) throw BackendFailure("profile_import_pending");
  // Access to the chosen folder needs no grant of its own here; the
  // edition's flag still decides whether begin would hold it.
  (void)sandboxed_;
  auto asked = controlClient();
  const std::shared_ptr<BackendControlClient> control = co_await asked;
  if (!control) throw BackendFailure("session_missing");
  auto sessionAsked = control->session();
  const ConnectionSession session = co_await sessionAsked;
  if (const InactiveBackendSession* inactive = session.inactive()) {
    const auto& capabilities = inactive->capabilities;
    if (std::find(capabilities.begin(), capabilities.end(), "profile.import") == capabilities.end()) {
      throw BackendFailure("profile_import_not_supported");
    }
  } else if (!replaceProfile) {
    throw BackendFailure("profile_target_not_empty");
  }
  PendingProfileImport journal;
  journal.version = 1;
  journal.endpoint = control->credential().endpoint;
  journal.serverID = control->credential().serverID;
  journal.accountID = control->credential().accountID;
  journal.deviceID = control->credential().deviceID;
  journal.migrationId = makeLowerCaseUUID();
  journal.source = PendingProfileImport::Source{source.string(), NativeSourceBookmark::make(source)};
  journal.prepareAttempted = false;
  journal.replaceProfile = replaceProfile;
  journal.zipImport = true;
  pending_ = std::move(journal);
  try {
    save();
  } catch (...) {
    // Nothing of this import reached the disk (or what did is not durable):
    // keeping it in memory would refuse every later begin and leave an
    // abort nothing to remove.
    pending_.reset();
    throw;
  }
  step("journal_saved");
  auto resumed = resume();
  co_return co_await resumed;
}

Task<NativeJournaledProfileImporter::Session> NativeJournaledProfileImporter::resume() {
  auto made = context();
  auto [journal, control] = co_await made;
  std::shared_ptr<NativeBackendConnection> connection = connection_;
  HttpConfiguration configuration = configuration_;
  Restore restore = [connection, configuration]() -> Task<Session> {
    auto restored = connection->restore(configuration, std::nullopt);
    co_return co_await restored;
  };
  auto continued = resumeZip(std::move(journal), std::move(control), std::move(restore));
  co_return co_await continued;
}

Task<std::pair<PendingProfileImport, std::shared_ptr<BackendControlClient>>>
NativeJournaledProfileImporter::context() {
  if (!pending_) throw BackendFailure("profile_import_binding_mismatch");
  if (pending_->zipImport != true) {
    clear();
    throw BackendFailure("profile_import_retired");
  }
  auto asked = controlClient();
  std::shared_ptr<BackendControlClient> control = co_await asked;
  if (!control) throw BackendFailure("profile_import_binding_mismatch");
  if (!pending_) throw BackendFailure("profile_import_binding_mismatch");
  const BackendConnectionCredential& credential = control->credential();
  if (pending_->endpoint != credential.endpoint || pending_->serverID != credential.serverID ||
      pending_->accountID != credential.accountID || pending_->deviceID != credential.deviceID) {
    throw BackendFailure("profile_import_binding_mismatch");
  }
  co_return std::make_pair(*pending_, std::move(control));
}

void NativeJournaledProfileImporter::startSource(const PendingProfileImport& journal) {
  if (!journal.source) throw BackendFailure("profile_source_unavailable");
  releaseSource();
  const NativeSourceBookmark::Resolved resolved = NativeSourceBookmark::resolve(journal.source->bookmark);
  if (resolved.stale || resolved.path.string() != journal.source->archivePath) {
    throw BackendFailure("profile_source_selection_changed");
  }
  sourceScope_ = resolved.path;
}

Task<NativeJournaledProfileImporter::Session> NativeJournaledProfileImporter::resumeZip(
    PendingProfileImport journal, std::shared_ptr<BackendControlClient> control, Restore restore) {
  if (journal.packageFingerprint) {
    std::string fingerprint = *journal.packageFingerprint;
    auto uploaded = upload(std::move(fingerprint), std::move(journal), std::move(control), std::move(restore));
    co_return co_await uploaded;
  }
  if (!journal.source) throw BackendFailure("profile_source_unavailable");

  const std::filesystem::path work = ProfileImportJournal::workFolder(directory_, journal);
  const std::filesystem::path package = work / "package.zip";
  createPrivateDirectories(work);
  // Without a fingerprint nothing relies on what an earlier, interrupted
  // build left here; the builder refuses an output that exists.
  removeLeftovers(work, package);
  startSource(journal);
  co_await cancellationPoint();
  if (onProgress) {
    try {
      onProgress(profileSourceProgress(JSONValue::object({{"type", "progress"}, {"phase", "convert"}})));
    } catch (...) {
      releaseSource();
      throw;
    }
  }
  co_await cancellationPoint();

  Executor& executor = co_await currentExecutor();
  exportTask_ = spawn(executor, buildPackage(keys_, std::filesystem::path(journal.source->archivePath), package));
  const TaskHandle<void> task = exportTask_;
  step("package_started");
  std::exception_ptr failure;
  try {
    auto joined = task.join();
    co_await joined;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (task.isDone()) {
      exportTask_ = TaskHandle<void>();
    } else {
      // The caller was cancelled while the build ran: the build follows.
      task.cancel();
    }
    if (!isCancellation(failure)) {
      NativeFailureReport::record("profile_import_export_failed", failure, "export", "error", true);
    }
    releaseSource();
    std::rethrow_exception(failure);
  }
  exportTask_ = TaskHandle<void>();
  step("package_written");
  co_await cancellationPoint();
  if (onProgress) {
    try {
      onProgress(profileSourceProgress(JSONValue::object({{"type", "progress"}, {"phase", "ready"}})));
    } catch (...) {
      releaseSource();
      throw;
    }
  }

  // The hash runs to its end even when the caller goes away; the
  // cancellation point after it then takes effect.
  std::string fingerprinted;
  try {
    auto hashing = onWorker([package] { return fingerprint(package); });
    fingerprinted = co_await hashing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    releaseSource();
    std::rethrow_exception(failure);
  }
  co_await cancellationPoint();
  try {
    pending_->packageFingerprint = fingerprinted;
    save();
  } catch (...) {
    releaseSource();
    throw;
  }
  step("fingerprint_saved");
  releaseSource();
  journal.packageFingerprint = fingerprinted;
  auto uploaded = upload(std::move(fingerprinted), std::move(journal), std::move(control), std::move(restore));
  co_return co_await uploaded;
}

Task<NativeJournaledProfileImporter::Session> NativeJournaledProfileImporter::upload(
    std::string fingerprint, PendingProfileImport journal, std::shared_ptr<BackendControlClient> control,
    Restore restore) {
  if (journal.prepareAttempted) {
    std::optional<BackendZipImportReceipt> receipt;
    std::exception_ptr failure;
    try {
      auto read = control->importReceipt(fingerprint);
      receipt = co_await read;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure && !hasStatus(failure, 404)) std::rethrow_exception(failure);
    if (receipt) {
      step("receipt_read");
      if (receipt->state == BackendZipImportReceipt::State::uploaded ||
          receipt->state == BackendZipImportReceipt::State::failed) {
        auto retried = control->retryZipImport(fingerprint);
        receipt = co_await retried;
      }
      auto settled = outcome(std::move(*receipt), std::move(control), std::move(restore));
      co_return co_await settled;
    }
    // 404: the backend never took the upload; it is sent again under the
    // same import id.
  }

  pending_->prepareAttempted = true;
  save();
  step("prepare_saved");
  co_await cancellationPoint();
  const std::filesystem::path package = ProfileImportJournal::workFolder(directory_, journal) / "package.zip";
  std::optional<BackendZipImportReceipt> receipt;
  std::exception_ptr failure;
  try {
    auto sent = control->importProfileZip(package.string(), fingerprint, journal.replaceProfile == true);
    receipt = co_await sent;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const auto refused = backendFailure(failure);
    if (refused && refused->code() == "profile_not_empty" && !refused->outcomeUnknown()) clear();
    std::rethrow_exception(failure);
  }
  step("upload_sent");
  auto settled = outcome(std::move(*receipt), std::move(control), std::move(restore));
  co_return co_await settled;
}

Task<NativeJournaledProfileImporter::Session> NativeJournaledProfileImporter::outcome(
    BackendZipImportReceipt receipt, std::shared_ptr<BackendControlClient> control, Restore restore) {
  if (receipt.state != BackendZipImportReceipt::State::succeeded || !receipt.generation) {
    throw BackendFailure("profile_import_incomplete");
  }
  step("confirming");
  auto confirmed = confirmSession(*receipt.generation, std::move(control), std::move(restore));
  Session session = co_await confirmed;
  co_await cancellationPoint();
  std::int64_t skipped = 0;
  if (receipt.counts) {
    for (const auto& [kind, counts] : *receipt.counts) skipped += counts.skipped;
  }
  skippedCount_ = skipped;
  clear();
  co_return session;
}

Task<NativeJournaledProfileImporter::Session> NativeJournaledProfileImporter::confirmSession(
    std::string generation, std::shared_ptr<BackendControlClient> control, Restore restore) {
  int waits = 0;
  bool restoreFailedLast = false;
  if (stopped_ || co_await isCancelled()) throw CancellationError();
  for (;;) {
    std::exception_ptr failure;
    if (!restoreFailedLast) {
      try {
        auto asked = control->session();
        const ConnectionSession session = co_await asked;
        if (session.active() == nullptr || session.active()->generation != generation) {
          throw BackendFailure("profile_import_confirmation_mismatch");
        }
      } catch (...) {
        failure = std::current_exception();
      }
      if (!failure && co_await isCancelled()) throw CancellationError();
    }
    if (!failure) {
      try {
        auto restored = restore();
        Session session = co_await restored;
        if (!session || session->binding().generation != generation) {
          throw BackendFailure("profile_import_confirmation_mismatch");
        }
        co_return session;
      } catch (...) {
        failure = std::current_exception();
      }
      restoreFailedLast = true;
    } else {
      restoreFailedLast = false;
    }
    if (!retryable(failure)) std::rethrow_exception(failure);
    if (stopped_ || co_await isCancelled()) throw CancellationError();
    if (waits >= confirmationWaits) throw BackendFailure("profile_import_confirmation_pending");
    auto waited = sleep(confirmationWait);
    co_await waited;
    if (stopped_) throw CancellationError();
    waits += 1;
    if (co_await isCancelled()) throw CancellationError();
    if (restoreFailedLast && (stopped_ || co_await isCancelled())) throw CancellationError();
  }
}

Task<void> NativeJournaledProfileImporter::abort() {
  if (packageTaskRunning()) {
    const TaskHandle<void> task = exportTask_;
    task.cancel();
    std::exception_ptr failure;
    try {
      auto joined = task.join();
      co_await joined;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure && !isCancellation(failure)) {
      NativeFailureReport::record("profile_import_export_failed", failure, "abort", "warn", true);
    }
    exportTask_ = TaskHandle<void>();
  }
  auto made = context();
  auto [journal, control] = co_await made;
  if (journal.prepareAttempted && journal.packageFingerprint) {
    const std::string fingerprint = *journal.packageFingerprint;
    std::exception_ptr failure;
    try {
      auto read = control->importReceipt(fingerprint);
      co_await read;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!hasStatus(failure, 404)) std::rethrow_exception(failure);
      clear();
      co_return;
    }
    try {
      auto cancelled = control->cancelZipImport(fingerprint);
      co_await cancelled;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure && !hasStatus(failure, 404)) std::rethrow_exception(failure);
  }
  clear();
}

void NativeJournaledProfileImporter::stop() {
  stopped_ = true;
  if (packageTaskRunning()) {
    exportTask_.cancel();
    return;
  }
  releaseSource();
}

std::string NativeJournaledProfileImporter::fingerprint(const std::filesystem::path& file) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw std::system_error(errno, std::generic_category(), file.string());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  std::vector<std::uint8_t> buffer(fingerprintChunk);
  for (;;) {
    const ssize_t read = ::read(fd.get(), buffer.data(), buffer.size());
    if (read < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), file.string());
    }
    if (read == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(read));
  }
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  return lowerHex(std::span<const std::uint8_t>(digest, length));
}

}  // namespace kw
