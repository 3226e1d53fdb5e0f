#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/NativeObservability.h"
#include "store/NativeStoreSeams.h"
#include "support/analytics/NativeProductAnalytics.h"
#include "support/async/Executor.h"
#include "support/async/Task.h"
#include "support/log/NativeRuntimeLog.h"

namespace kw {

class NativeBackendSession;
class NativeMusicListener;

// Where the profile lives and how it reaches its backends.
struct NativeConnectionInputs {
  std::filesystem::path profileRoot;
  std::string keychainService;
  // The maker's hosted backend, when this build knows one.
  std::optional<std::string> officialEndpoint;
};

// One helper program: its path, the arguments placed after it, and the
// variables added to the environment it inherits.
struct NativeHelperCommand {
  std::filesystem::path executable;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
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
  // The process guardian every helper runs under.
  std::optional<std::filesystem::path> guardian;
  std::optional<NativeHelperCommand> transcription;
  std::optional<NativeHelperCommand> bundledOCR;
  NativePresentationResources resources;
};

// What the application hands the store at launch.
struct NativeAppInputs {
  NativeConnectionInputs connection;
  NativeHelperInputs helpers;
  // Absent in editions without the hosted-account integration.
  std::shared_ptr<OfficialIntegration> official;
};

// What the platform gives the store, as functions: each is absent until a
// platform layer provides it, and the store refuses the work that needs it.
struct NativeStorePlatform {
  // A folder or a file the user picks; none when the user cancels.
  std::function<Task<std::optional<std::filesystem::path>>(std::string prompt)> chooseFolder;
  std::function<Task<std::optional<std::filesystem::path>>(std::string prompt)> chooseFile;
  // Opens a file with the application the desktop chose for it.
  std::function<void(const std::filesystem::path&)> openFile;
  // The id of the application in front, when known.
  std::function<std::optional<std::string>()> frontmostApplicationID;
};

// How the store makes the feature helpers it owns. features/ provides
// them; an absent factory means the helper is not available in this build
// and the store fails the work that needs it.
struct NativeStoreHelperFactories {
  using Session = std::shared_ptr<NativeBackendSession>;
  std::function<std::shared_ptr<NativeWebhookConfiguration>(Session, std::filesystem::path directory)>
      webhookConfiguration;
  std::function<std::shared_ptr<NativeAgentHooks>(Session, std::filesystem::path directory)> agentHooks;
  std::function<std::shared_ptr<NativeCaptureSampler>(Session, std::filesystem::path directory)> captureSampler;
  std::function<std::shared_ptr<NativeAmbientDelivery>(Session, std::filesystem::path directory)> ambientDelivery;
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
  // The now-playing listener, when this machine has a source for it.
  std::shared_ptr<NativeMusicListener> musicListener;
};

}  // namespace kw
