#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/session/CalendarSnapshotEvent.h"
#include "platform/ItemStore.h"
#include "services/NativeHelperCommand.h"
#include "services/NativeObservability.h"
#include "services/profile/NativeDirectoryAccess.h"
#include "store/NativeStoreSeams.h"
#include "support/analytics/NativeProductAnalytics.h"
#include "support/async/Executor.h"
#include "support/async/Task.h"
#include "support/async/Watchdog.h"
#include "support/http/HttpConfiguration.h"
#include "support/log/NativeRuntimeLog.h"

namespace kw {

class NativeBackendConnection;
class NativeBackendSession;
class NativeMusicListener;
// The keys that open a profile of the earlier desktop edition; the
// transfer feature defines them, the store only hands them on.
class NativeLegacyProfileKeys;
namespace platform {
class NowPlayingSource;
}

// Where the profile lives and how it reaches its backends.
struct NativeConnectionInputs {
  std::filesystem::path profileRoot;
  std::string keychainService;
  // The maker's hosted backend, when this build knows one.
  std::optional<std::string> officialEndpoint;
};

// Where the presentation resources lie and which presentation they were
// verified to be.
struct NativePresentationResources {
  std::string id;
  std::string version;
  std::filesystem::path presentationRoot;
};

// Helper programs and the resources they and the character read.
struct NativeHelperInputs {
  // The same folder as resources.presentationRoot; the store reads this one.
  std::filesystem::path presentationRoot;
  // Absent in builds that cannot read an old profile.
  std::shared_ptr<const NativeLegacyProfileKeys> legacyProfileKeys;
  // The process guardian every helper runs under.
  std::optional<std::filesystem::path> guardian;
  std::optional<NativeHelperCommand> transcription;
  std::optional<NativeHelperCommand> bundledOCR;
  // The on-device voice's libraries; empty when this build ships none.
  std::filesystem::path voiceLibraries;
  NativePresentationResources resources;
};

// What the application hands the store at launch.
struct NativeAppInputs {
  NativeConnectionInputs connection;
  NativeHelperInputs helpers;
  // Absent in editions without the hosted-account integration.
  std::shared_ptr<OfficialIntegration> official;
};

// What an open panel asks the user.
struct NativeChooserRequest {
  std::string prompt;
  // The folder the panel opens at, when the caller knows where the answer
  // lies; it need not exist (the panel then opens at its nearest parent).
  std::optional<std::filesystem::path> startFolder;
};

// What the platform gives the store, as functions: each is absent until a
// platform layer provides it, and the store refuses the work that needs it.
struct NativeStorePlatform {
  // A folder or a file the user picks; none when the user cancels.
  std::function<Task<std::optional<std::filesystem::path>>(NativeChooserRequest request)> chooseFolder;
  std::function<Task<std::optional<std::filesystem::path>>(NativeChooserRequest request)> chooseFile;
  // A file to write, named by the user in a save dialog for JSON files that
  // proposes `proposedName`; none when the user cancels.
  std::function<Task<std::optional<std::filesystem::path>>(std::string proposedName)> chooseSaveFile;
  // Opens a file with the application the desktop chose for it: false when
  // nothing opened it.
  std::function<bool(const std::filesystem::path&)> openFile;
  // The id of the application in front, when known.
  std::function<std::optional<std::string>()> frontmostApplicationID;
};

// How the store makes the feature helpers it owns. features/ provides
// them; an absent factory means the helper is not available in this build
// and the store fails the work that needs it.
struct NativeStoreHelperFactories {
  using Session = std::shared_ptr<NativeBackendSession>;
  // Each opens or creates its journal in `directory` and throws when it
  // cannot; the operations are how it reaches the backend and the store.
  std::function<std::shared_ptr<NativeWebhookConfiguration>(Session, std::filesystem::path directory,
                                                            NativeWebhookConfiguration::Operations operations)>
      webhookConfiguration;
  std::function<std::shared_ptr<NativeWebhookRunner>(Session, std::filesystem::path directory,
                                                     NativeWebhookRunner::Operations operations)>
      webhookRunner;
  // Signs and posts one webhook delivery with its connection's credential,
  // on a transport that keeps nothing between deliveries; answers the
  // delivery's result.
  std::function<Task<JSONValue>(BackendWebhookTask task, NativeWebhookCredential credential)> webhookSend;
  std::function<std::shared_ptr<NativeAgentHooks>(Session, std::filesystem::path directory, std::string token,
                                                  NativeAgentHooks::Operations operations)>
      agentHooks;
  std::function<std::shared_ptr<NativeCaptureSampler>(
      Session, std::filesystem::path directory, NativeCaptureSampler::Settings settings,
      std::shared_ptr<NativeCaptureArtifacts> artifacts, NativeCaptureSampler::Operations operations)>
      captureSampler;
  std::function<std::shared_ptr<NativeCaptureArtifacts>(Session, std::filesystem::path directory)> captureArtifacts;
  std::function<std::shared_ptr<NativeAmbientDelivery>(Session, std::filesystem::path directory,
                                                       NativeAmbientDelivery::Operations operations)>
      ambientDelivery;
  // Opens or creates the runner's journal in `directory` (throws when it
  // cannot).
  std::function<std::shared_ptr<NativeDeviceReadRunner>(Session, std::filesystem::path directory,
                                                        NativeDeviceReadRunner::Operations operations)>
      deviceReadRunner;
  // A remote artifact's download cache in `directory`, fetching the parts
  // with `fetch`.
  using ArtifactFetch = std::function<Task<BackendArtifactPart>(std::string id, std::optional<std::int64_t> part)>;
  std::function<std::shared_ptr<NativeRemoteArtifact>(std::filesystem::path directory, ArtifactFetch fetch)>
      remoteArtifact;
  // The profile exporter of a session, journaled in `directory`.
  std::function<std::shared_ptr<NativeProfileExporter>(std::filesystem::path directory, Session)> profileExporter;
  // Calendar import over the user's calendars, keeping its own state in
  // `stateFile` and sending snapshots through `upload`.
  using CalendarUpload = std::function<Task<void>(std::vector<CalendarSnapshotEvent>)>;
  std::function<std::shared_ptr<NativeCalendarImport>(std::filesystem::path stateFile, CalendarUpload upload)>
      calendarImport;
  // The legacy profile importer, working in `directory`.
  std::function<std::shared_ptr<NativeProfileImporter>(std::filesystem::path directory,
                                                       std::shared_ptr<NativeBackendConnection> connection,
                                                       HttpConfiguration configuration, NativeHelperInputs helpers)>
      profileImporter;
  // One undo of an activity correction, journaled in `directory`.
  std::function<std::shared_ptr<NativeActivityCorrectionUndo>(BackendBinding, std::filesystem::path directory,
                                                               NativeCorrectionUndoCalls calls)>
      correctionUndo;
};

// The process around the store. The defaults are the program's own; tests
// replace them.
struct NativeStoreEnvironment {
  // The main executor: every member of the store runs on it.
  Executor* main = nullptr;
  // Clock and file calls of the store's runtime logs.
  RuntimeLogEnvironment log;
  // The edition channel word of this build ("local" when the build names none).
  std::optional<std::string> distribution;
  std::string version;
  bool packaged = false;
  // The process environment analytics reads its switches from; absent: this process's.
  std::optional<std::map<std::string, std::string>> environment;
  NativeProductAnalytics::Transport analyticsTransport;
  // The system's preferred languages, most preferred first; absent: the system's own.
  std::function<std::vector<std::string>()> preferredLanguages;
  // The crash and error reporting state failures go to; absent: the process-wide one.
  NativeObservability::State* observability = nullptr;
  NativeStorePlatform platform;
  NativeStoreHelperFactories helpers;
  // How the store's granted folders are opened and ended; absent: the
  // system's.
  std::optional<NativeDirectoryAccess::Operations> directoryOperations;
  // The system's secret store, which holds the profile's backend
  // credentials, and how its blocking calls are started (absent: a thread
  // of their own); tests give an in-memory store that runs inline.
  std::shared_ptr<platform::ItemStore> keychain;
  WorkLauncher keychainLaunch;
  // The now-playing listener, when this machine has a source for it.
  std::shared_ptr<NativeMusicListener> musicListener;
  // Where the music players announce what they play; absent: no listening.
  platform::NowPlayingSource* nowPlaying = nullptr;
};

}  // namespace kw
