#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "backend/failure/BackendFailure.h"
#include "store/NativeStore.h"
#include "support/base/CaughtError.h"
#include "support/base/NativeError.h"
#include "support/documents/ClientData.h"
#include "support/documents/DistributionRegistry.h"
#include "support/localization/Localization.h"

// Moving the profile of the earlier desktop edition into the bound backend
// profile: finding the old folder, asking for it, and the frame around the
// importer's begin and resume, with the abort.

namespace kw {

namespace {

// Where the earlier edition kept its profile, under the home folder.
const std::filesystem::path legacyProfileFolder = "Library/Application Support/pet-brannock";

// How an edition finds the old folder; an edition the registry does not
// list offers nothing.
DistributionLegacyImport legacyImportOf(std::string_view distribution) {
  try {
    return ClientData::distribution().resolve(ClientPlatform::macos, distribution).legacyImport;
  } catch (const DistributionError&) {
    return DistributionLegacyImport::none;
  }
}

// The status line of each phase the importer reports.
const std::map<std::string, std::string, std::less<>>& phaseStatus() {
  static const std::map<std::string, std::string, std::less<>> texts{
      {"inspect", "正在检查旧版资料…"},  {"snapshot", "正在备份原资料…"}, {"convert", "正在转换历史记录…"},
      {"validate", "正在核对转换结果…"}, {"activate", "正在启用新档案…"}, {"recover", "正在恢复中断的升级…"},
      {"ready", "资料已准备好…"}};
  return texts;
}

std::string localized(std::string_view key) { return NativeLocalization::text(key, NativeLocalization::language()); }

bool confirmationPending(const std::exception_ptr& error) {
  const std::optional<BackendFailure> failure = caughtAs<BackendFailure>(error);
  return failure && failure->code() == "profile_import_confirmation_pending";
}

}  // namespace

std::optional<std::filesystem::path> NativeStore::detectLegacyProfile(const std::filesystem::path& home,
                                                                      std::string_view distribution) {
  if (legacyImportOf(distribution) != DistributionLegacyImport::probe) return std::nullopt;
  const std::filesystem::path folder = home / legacyProfileFolder;
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> NativeStore::currentHome() const {
  std::optional<std::string> home;
  if (environment_.environment) {
    const auto found = environment_.environment->find("HOME");
    if (found != environment_.environment->end()) home = found->second;
  } else if (const char* value = std::getenv("HOME")) {
    home = value;
  }
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home);
}

std::optional<std::filesystem::path> NativeStore::accountHome() {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

bool NativeStore::hasLegacyProfile() const {
  KW_CHECK_SEQUENCE(sequence_);
  const std::optional<std::filesystem::path> home = currentHome();
  if (!home) return false;
  return detectLegacyProfile(*home, environment_.distribution.value_or("local")).has_value();
}

NativeChooserRequest NativeStore::legacyProfilePanel(const std::optional<std::filesystem::path>& home,
                                                     std::string_view distribution) {
  NativeChooserRequest request{localized("选 1.3.5 的资料文件夹。只读取，不会改动它；截图和截图索引不迁入。"),
                               std::nullopt};
  if (!home) return request;
  if (legacyImportOf(distribution) == DistributionLegacyImport::userSelected) {
    // The user must pick it, but the panel starts where it should be.
    request.startFolder = *home / legacyProfileFolder;
  } else {
    request.startFolder = detectLegacyProfile(*home, distribution);
  }
  return request;
}

Task<std::optional<std::filesystem::path>> NativeStore::chooseLegacyProfile() {
  KW_CHECK_SEQUENCE(sequence_);
  if (!helpers.legacyProfileKeys) {
    pendingErrorContext =
        std::make_pair(std::string("profile_source_unavailable"), std::string("choose_legacy_profile"));
    setError("profile_source_unavailable");
    co_return std::nullopt;
  }
  if (!environment_.platform.chooseFolder) co_return std::nullopt;
  const std::string distribution = environment_.distribution.value_or("local");
  // An edition whose own home may be a container of its own looks in the
  // account's home folder, where the earlier edition kept its profile.
  std::optional<std::filesystem::path> home;
  if (legacyImportOf(distribution) == DistributionLegacyImport::userSelected) home = accountHome();
  if (!home) home = currentHome();
  auto choice = environment_.platform.chooseFolder(legacyProfilePanel(home, distribution));
  co_return co_await choice;
}

NativeProfileImporter& NativeStore::profileImportOwner() {
  if (profileImporter) return *profileImporter;
  connectionManager();
  if (!environment_.helpers.profileImporter) throw NativeError("profile_source_unavailable");
  std::shared_ptr<NativeProfileImporter> importer =
      environment_.helpers.profileImporter(clientFolder(), backendConnection, backendConfiguration, helpers);
  if (!importer) throw NativeError("profile_source_unavailable");
  const NativeProfileImporter* raw = importer.get();
  const LivenessToken alive = life_.token();
  importer->onProgress = [this, alive, raw](const NativeProfileSourceProgress& progress) {
    if (alive) noteImportProgress(raw, progress);
  };
  profileImporter = std::move(importer);
  return *profileImporter;
}

void NativeStore::noteImportProgress(const NativeProfileImporter* importer,
                                     const NativeProfileSourceProgress& progress) {
  if (profileImporter.get() != importer || !*profileImporting) return;
  const bool first = startupProgress->isNull();
  JSONValue::Object reported{{"phase", JSONValue(progress.phase)}};
  if (progress.completedFiles && progress.totalFiles) {
    reported.insert_or_assign("completedFiles", JSONValue(*progress.completedFiles));
    reported.insert_or_assign("totalFiles", JSONValue(*progress.totalFiles));
  }
  startupProgress.set(JSONValue(std::move(reported)));
  if (const auto text = phaseStatus().find(progress.phase); text != phaseStatus().end()) status.set(text->second);
  if (first && onStartupPreparing) onStartupPreparing();
}

Task<void> NativeStore::importLegacyProfile(std::filesystem::path source, bool replace) {
  KW_CHECK_SEQUENCE(sequence_);
  // Named before the wait: g++ 12 mishandles temporaries that live across one.
  std::function<Task<Session>(NativeProfileImporter&)> step = [source, replace](NativeProfileImporter& importer) {
    return importer.begin(source, replace);
  };
  Task<void> running = performProfileImport(std::move(step));
  co_await running;
}

Task<void> NativeStore::resumeProfileImport() {
  KW_CHECK_SEQUENCE(sequence_);
  std::function<Task<Session>(NativeProfileImporter&)> step = [](NativeProfileImporter& importer) {
    return importer.resume();
  };
  Task<void> running = performProfileImport(std::move(step));
  co_await running;
}

Task<void> NativeStore::performProfileImport(std::function<Task<Session>(NativeProfileImporter&)> step) {
  const LivenessToken alive = life_.token();
  if (*connectionBusy || *isBusy) {
    pendingErrorContext = std::make_pair(std::string("profile_import_busy"), std::string("perform_profile_import"));
    setError(localized("请先等待当前操作结束，再开始整份资料迁移。"));
    co_return;
  }
  const Session previous = backendSession;
  if (*inactiveProfile) firstRunConnectionFlow.set(true);
  connectionBusy.set(true);
  profileImporting.set(true);
  profileImportNotice.set(std::nullopt);
  setError(std::nullopt);
  startupProgress.set(JSONValue());

  // Nothing of the running connection may write while the profile moves.
  if (captureSampler) captureSampler->stop();
  invalidateRefreshTimer();
  if (refreshTask) refreshTask->cancel();
  if (profileExporter) profileExporter->stop();
  profileExporter.reset();
  haltSessionHelpers();
  isConnected.set(false);
  status.set(localized("正在校验并迁入完整资料…"));

  Session imported;
  std::shared_ptr<NativeProfileImporter> importer;
  std::exception_ptr failed;
  try {
    profileImportOwner();
    importer = profileImporter;
    auto running = step(*importer);
    imported = co_await running;
  } catch (...) {
    failed = std::current_exception();
  }
  if (!alive) co_return;

  if (!failed) {
    pendingProfileImport.set(std::nullopt);
    if (profileImporter == importer) profileImporter.reset();
    inactiveProfile.set(std::nullopt);
    zipProfileImport.set(false);
    emptyProfileCreation.set(false);
    connectionBusy.set(false);
    co_await connectBackend(imported);
    if (!alive) co_return;
    if (*isConnected) {
      co_await refreshOnboardingOccupation();
      if (!alive) co_return;
      occupationAfterImport.set(onboardingOccupation->has_value() &&
                                (*onboardingOccupation)->status == OnboardingOccupationView::Status::unanswered);
    }
    if (const std::int64_t skipped = importer->skippedCount(); skipped > 0) {
      const std::string count = std::to_string(skipped);
      const std::string_view arguments[] = {count};
      profileImportNotice.set(
          NativeLocalization::text("资料已导入，跳过了 %@ 条记录。", NativeLocalization::language(), arguments));
    }
    connectionBusy.set(false);
    profileImporting.set(false);
    co_return;
  }

  const std::shared_ptr<NativeProfileImporter> owner = profileImporter;
  const std::optional<JSONValue> pending = owner ? owner->pending() : std::nullopt;
  pendingProfileImport.set(pending);
  if (confirmationPending(failed)) {
    // The backend holds the data; only the new connection is unconfirmed,
    // which the notice asks the user to retry.
    profileImportNotice.set(localized("资料已导入。连接暂时无法确认，请重试。"));
    recordFailure("client.profile_import.confirmation_pending", "profile_import_confirmation_pending",
                  "confirm_profile_import", "warn");
  } else {
    const std::string description = errorDescription(failed);
    const std::string code = failureCode(failed);
    if (!pending && previous) {
      connectionBusy.set(false);
      co_await connectBackend(previous);
      if (!alive) co_return;
    }
    pendingErrorContext = std::make_pair(code, std::string("perform_profile_import"));
    setError(description);
  }
  connectionBusy.set(false);
  profileImporting.set(false);
}

Task<void> NativeStore::abortProfileImport() {
  KW_CHECK_SEQUENCE(sequence_);
  const LivenessToken alive = life_.token();
  if (*connectionBusy) co_return;
  connectionBusy.set(true);
  std::shared_ptr<NativeProfileImporter> importer;
  try {
    profileImportOwner();
    importer = profileImporter;
  } catch (...) {
    pendingProfileImport.set(profileImporter ? profileImporter->pending() : std::nullopt);
    connectionBusy.set(false);
    showError(std::current_exception(), "abort_profile_import");
    co_return;
  }
  std::exception_ptr failed;
  try {
    co_await importer->abort();
  } catch (...) {
    failed = std::current_exception();
  }
  if (!alive) co_return;
  if (failed) {
    pendingProfileImport.set(importer->pending());
    connectionBusy.set(false);
    showError(failed, "abort_profile_import");
    co_return;
  }
  pendingProfileImport.set(std::nullopt);
  if (profileImporter == importer) profileImporter.reset();
  connectionBusy.set(false);
  co_await connectSavedBackend(true);
}

}  // namespace kw
