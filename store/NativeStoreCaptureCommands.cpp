#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "store/NativeStoreParameters.h"
#include "support/async/CancellationError.h"
#include "support/async/OnWorker.h"
#include "support/base/Digest.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/localization/Localization.h"
#include "support/preferences/SettingsKeys.h"
#include "support/speech/NativeSpeechText.h"

// The store's own commands of the settings, first-run and records pages:
// voice preview, profile export, sampling preferences, opening capture
// artifacts, and the capture probe, scheduling and health.

namespace kw {

namespace {

// Larger files are not shown: a screenshot is far below this.
constexpr std::size_t kMaxPreviewBytes = 64 * 1024 * 1024;

bool samplingEnabled(const JSONValue& settings) {
  const JSONValue* debug = settings.find(settingsKey::debug);
  return debug && debug->flag(settingsKey::activitySamplingEnabled, false);
}

std::int64_t millisecondsSince1970(Clock::WallTime now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

// The file to hand to the desktop's opener for an artifact image, or none
// when it is not one. The opener chooses what runs by a file's name and
// contents, and a downloaded file could be a desktop entry or a script:
// only PNG and JPEG images are shown, and always under their image
// extension (a copy in `previews` when the file has another name).
std::optional<std::filesystem::path> previewableImage(const std::filesystem::path& file,
                                                      const std::filesystem::path& previews) {
  std::error_code error;
  const std::optional<std::string> bytes = readCheckedFile(file, kMaxPreviewBytes, error);
  if (!bytes) return std::nullopt;
  std::string_view extension;
  if (bytes->starts_with("\x89PNG\r\n\x1a\n")) {
    extension = ".png";
  } else if (bytes->starts_with("\xFF\xD8\xFF")) {
    extension = ".jpg";
  } else {
    return std::nullopt;
  }
  std::string named = file.extension().string();
  std::transform(named.begin(), named.end(), named.begin(), [](unsigned char c) { return std::tolower(c); });
  if (named == extension || (extension == ".jpg" && named == ".jpeg")) return file;
  try {
    createPrivateDirectories(previews);
    // Named by content, so that showing the same image again reuses its copy.
    const std::filesystem::path copy = previews / (sha256Hex(*bytes) + std::string(extension));
    atomicWrite(copy, *bytes);
    return copy;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Task<BackendArtifactPart> fetchArtifact(std::shared_ptr<NativeBackendSession> session, std::string id,
                                        std::optional<std::int64_t> part) {
  co_return co_await session->artifact(std::move(id), part);
}

}  // namespace

NativeStore::Session NativeStore::connectedSession() const {
  if (!backendSession || !*isConnected) throw BackendFailure("backend_not_connected");
  return backendSession;
}

Task<JSONValue> NativeStore::voicePreviewCommand(std::string name, Params params) {
  if (!onVoicePreview) throw NativeError("local_voice_unavailable");
  // Stopping is always allowed: it only ends what a preview started.
  if (name != command::voicePreviewStop) {
    const bool settingsShown = *isConnected && *settingsVisible;
    const bool meetingShown = firstRunMeetingVisible && showsFirstRunMeeting();
    if (!settingsShown && !meetingShown) throw NativeError("chat-surface-unavailable");
  }
  const auto preview = onVoicePreview;
  if (name != command::voicePreview) co_return preview(name, "");
  // The character's own speech and a turn in flight come first.
  if (*isBusy || !speechText->empty()) co_return preview(command::voicePreviewReject, "");
  co_return preview(name, NativeSpeechText::preview(parameter(params, "text")));
}

Task<JSONValue> NativeStore::exportCommand(std::string, Params params) {
  const std::optional<std::string> destination = stringParameter(params, "destinationPath");
  if (params.size() != 1 || !destination) throw NativeError("invalid_profile_export_destination");
  const Session session = connectedSession();
  const std::shared_ptr<NativeDirectoryLease> lease = directoryAccess.acquire("export", *destination);
  // From here every way out ends the lease, once: end() does nothing the
  // second time, and the lease ends itself if this task is dropped.
  std::optional<JSONValue> answer;
  std::exception_ptr failure;
  std::int64_t generation = 0;
  try {
    if (!profileExporter) {
      if (!environment_.helpers.profileExporter) throw NativeError("profile_export_unavailable");
      profileExporter = environment_.helpers.profileExporter(captureDirectory() / "profile-export", session);
      if (!profileExporter) throw NativeError("profile_export_unavailable");
    }
    const std::shared_ptr<NativeProfileExporter> exporter = profileExporter;
    generation = *dataGeneration_;
    answer = co_await exporter->exportTo(lease->url());
  } catch (...) {
    failure = std::current_exception();
  }
  lease->end();
  if (failure) std::rethrow_exception(failure);
  if (*dataGeneration_ != generation || !stillServes(session)) throw CancellationError();
  co_return std::move(*answer);
}

Task<JSONValue> NativeStore::samplingCommand(std::string, Params params) {
  static const std::map<std::string, std::string, std::less<>> settingsKeys = {
      {"artifactMode", settingsKey::activitySamplingArtifactMode},
      {"artifactRetentionDays", settingsKey::activitySamplingArtifactRetentionDays},
  };
  if (params.empty()) throw NativeError("invalid_sampling_preferences");
  JSONValue::Object debug;
  for (const auto& [key, value] : params) {
    auto known = settingsKeys.find(key);
    if (known == settingsKeys.end()) throw NativeError("invalid_sampling_preferences");
    // The values are the settings patch's to check.
    debug.emplace(known->second, value);
  }
  Params patch;
  patch.emplace(settingsKey::debug, JSONValue(std::move(debug)));
  co_await patchSettings(std::move(patch));
  // Patching shows its failures instead of throwing them.
  if (const std::optional<std::string>& shown = *error_) throw NativeError(*shown);
  const JSONValue* stored = settings->find(settingsKey::debug);
  const auto current = [&](std::string_view key) {
    const JSONValue* value = stored ? stored->find(key) : nullptr;
    return value ? *value : JSONValue();
  };
  co_return JSONValue::object({{"artifactMode", current(settingsKey::activitySamplingArtifactMode)},
                               {"artifactRetentionDays", current(settingsKey::activitySamplingArtifactRetentionDays)}});
}

std::shared_ptr<NativeRemoteArtifact> NativeStore::requireRemoteArtifact(const Session& session) {
  if (remoteArtifact) return remoteArtifact;
  if (!environment_.helpers.remoteArtifact) throw BackendFailure("artifact_preview_failed");
  NativeStoreHelperFactories::ArtifactFetch fetch = [session](std::string id, std::optional<std::int64_t> part) {
    return fetchArtifact(session, std::move(id), part);
  };
  remoteArtifact = environment_.helpers.remoteArtifact(captureDirectory() / "remote-artifacts", std::move(fetch));
  if (!remoteArtifact) throw BackendFailure("artifact_preview_failed");
  return remoteArtifact;
}

Task<JSONValue> NativeStore::artifactCommand(std::string name, Params params) {
  const std::optional<std::string> id = stringParameter(params, "id");
  if (name == command::activityArtifactOpenRemote) {
    const Session session = connectedSession();
    if (!id) throw BackendFailure("backend_not_connected");
    const std::shared_ptr<NativeRemoteArtifact> artifact = requireRemoteArtifact(session);
    const std::filesystem::path file = co_await artifact->download(*id);
    if (!stillServes(session)) {
      // The download belongs to a binding the store no longer serves.
      artifact->clear();
      throw BackendFailure("binding_mismatch");
    }
    if (!co_await openImage(file)) throw BackendFailure("artifact_preview_failed");
    co_return JSONValue::object({{"opened", true}});
  }
  // Kept screenshots are on this device: no backend is needed.
  const std::shared_ptr<NativeCaptureArtifacts> artifacts = captureArtifacts;
  if (!artifacts || !id) throw NativeError("local_artifact_unavailable");
  const std::filesystem::path file = artifacts->file(*id);
  if (!co_await openImage(file)) throw NativeError("local_artifact_open_failed");
  co_return JSONValue::object({{"opened", true}});
}

Task<bool> NativeStore::openImage(std::filesystem::path file) {
  if (!environment_.platform.openFile) co_return false;
  const auto open = environment_.platform.openFile;
  const std::filesystem::path previews = clientFolder() / "previews";
  auto prepare = onWorker([file, previews] { return previewableImage(file, previews); });
  const std::optional<std::filesystem::path> shown = co_await prepare;
  co_return shown&& open(*shown);
}

Task<JSONValue> NativeStore::captureCommand(std::string name, Params params) {
  if (name == command::deviceCaptureHealth) co_return captureHealth();
  if (!params.empty()) throw NativeError("invalid_capture_request");
  const Session session = connectedSession();
  if (captureSuspended || userAway()) throw NativeError("local_capture_unavailable");
  const std::int64_t generation = *dataGeneration_;

  if (name == command::permissionsProbe) {
    requireCaptureSampler();
    // Held for the wait: the store may let its sampler go meanwhile.
    const std::shared_ptr<NativeCaptureSampler> sampler = captureSampler;
    if (sampler->captureInFlight()) throw NativeError(L("上次文字识别尚未结束，请稍后重试。"));
    co_await sampler->sample(millisecondsSince1970(executor().clock().wallNow()), 0.2, onCaptureScreen);
    if (!stillServes(session) || *dataGeneration_ != generation || captureSuspended || userAway()) {
      throw CancellationError();
    }
    if (!sampler->probeSucceeded()) throw NativeError("capture_probe_required");
    clearCaptureFailure("probe");
    const std::optional<std::string> provider = sampler->lastOCRProvider();
    const JSONValue ok = JSONValue::object({{"status", "ok"}});
    co_return JSONValue::object({{"ok", true},
                                 {"stages", JSONValue::object({{"capture", ok}, {"ocr", ok}, {"redaction", ok}})},
                                 {"ocrProvider", provider ? JSONValue(*provider) : JSONValue()}});
  }

  // Scheduling never makes a sampler: only a probe that worked does.
  const std::shared_ptr<NativeCaptureSampler> sampler = captureSampler;
  if (!samplingEnabled(*settings) || !sampler || !sampler->probeSucceeded()) {
    throw NativeError("capture_probe_required");
  }
  const ScreenCapturePermission permission = co_await session->screenCapturePermission();
  if (!stillServes(session) || *dataGeneration_ != generation || captureSuspended) throw CancellationError();
  if (userAway()) throw CancellationError();
  if (!permission.enabled()) throw BackendFailure("capture_consent_required");
  scheduleCapture(*sampler);
  clearCaptureFailure("schedule");
  co_return JSONValue::object({{"scheduled", sampler->running()}});
}

JSONValue NativeStore::captureHealth() const {
  const std::shared_ptr<NativeCaptureSampler>& sampler = captureSampler;
  const auto text = [](const std::optional<std::string>& value) { return value ? JSONValue(*value) : JSONValue(); };
  const std::optional<std::int64_t> lastSuccess = sampler ? sampler->lastSuccessAt() : std::nullopt;
  return JSONValue::object({
      {"status", JSONValue(captureHealthStatus())},
      {"failureKind", text(captureFailureKind ? captureFailureKind : captureFailure)},
      {"lastSuccessAt", lastSuccess ? JSONValue(*lastSuccess) : JSONValue()},
      {"scheduled", sampler ? sampler->running() : false},
      {"probeOk", sampler ? sampler->probeSucceeded() : false},
      {"pendingCount", JSONValue(static_cast<std::int64_t>(sampler ? sampler->pendingOperationIDs().size() : 0))},
      {"error", text(captureFailure)},
  });
}

}  // namespace kw
