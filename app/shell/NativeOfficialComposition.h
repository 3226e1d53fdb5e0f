#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character/render/NativePetGeometry.h"
#include "features/account/NativeSteamProviding.h"
#include "store/NativeStoreInputs.h"
#include "support/documents/DistributionRegistry.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativePetRendering;

// Makes the character renderer for the character panel, on the main
// thread; may throw.
using NativeRendererFactory = std::function<std::shared_ptr<NativePetRendering>(
    const NativeRect& frame, const NativePresentationResources& resources)>;

// Everything the application takes from outside its own code at start-up:
// what the store is made with, and how the character renderer is made.
struct NativeShellInputs {
  NativeAppInputs app;
  NativeRendererFactory renderer;
  // The browser engine's module, opened on the first "browser" page read;
  // empty: such reads are refused.
  std::filesystem::path browserModule;
};

// Where the program runs from. Installed, its resource folder is
// <prefix>/share/kelwick; run from a build tree it has none, and the
// command line names the runtime (--repo).
struct NativeBundle {
  std::optional<std::filesystem::path> resources;
  // The build's information keys (KelwickDistribution, KelwickReleaseChannel,
  // KelwickBackendEndpoint, KelwickGatewayEndpoint, CFBundleShortVersionString,
  // KelwickUpdateFeed, CFBundleName).
  JSONValue::Object information;

  bool packaged() const { return resources.has_value(); }
  // The edition word of the build: KelwickDistribution, "local" when absent.
  std::string distribution() const;
};

// The paths of the runtime, relative to the folders they hang from (see
// docs/runtime-layout.md).
struct NativeRuntimeLayout {
  static constexpr std::string_view runtimeFolder = "runtime";
  static constexpr std::string_view presentationFolder = "resources";
  static constexpr std::string_view modelManifest = "models/tolvar/model-manifest.json";
  static constexpr std::string_view voiceCatalog = "voices/voices.json";
  static constexpr std::string_view presentationManifest = "presentation.json";
  static constexpr std::string_view voiceLibraries = "native-voice";
  static constexpr std::string_view voiceCompatibility = "voice-compat.json";
  static constexpr std::string_view guardian = "bin/kelwick-engine-guardian";
  static constexpr std::string_view buildManifest = "build-info.json";
  // Helper programs built for this machine's architecture.
  static std::filesystem::path whisperProgram(std::string_view arch);
  static constexpr std::string_view whisperModel = "whisper/models/ggml-small.bin";
  static std::filesystem::path ocrFolder(std::string_view arch);
  static constexpr std::string_view ocrHelper = "bin/kelwick-ocr-helper";
  static constexpr std::string_view browserModule = "lib/libkelwick_browser.so";
};

// The composition root: turns the command line, the profile folder, the
// bundle and the edition row into the application inputs, verifying that
// the presentation resources belong together. Stateless.
struct NativeOfficialComposition {
  // `makeRenderer` is the platform's way to make the character view over a
  // presentation folder; the returned factory wraps it. Throws NativeError
  // "official_runtime_input_required", "official_model_manifest_invalid"
  // or "official_presentation_identity_mismatch"; read and JSON syntax
  // errors pass unchanged.
  static NativeShellInputs inputs(const std::vector<std::string>& arguments, const std::filesystem::path& profileRoot,
                                  std::shared_ptr<OfficialIntegration> official, const NativeBundle& bundle,
                                  std::string_view arch,
                                  std::function<std::shared_ptr<NativePetRendering>(
                                      const NativeRect& frame, const std::filesystem::path& root, double initialScale)>
                                      makeRenderer);

  // The presentation under `presentationRoot`, checked against the model
  // manifest, voice catalog and voice compatibility file it names by digest.
  // The text recognition helper at `executable` for an interface language:
  // Tesseract's model folder, English, and the language's own script for
  // zh-CN and ja-JP; one thread, so one recognition keeps to one core.
  static NativeHelperCommand ocrHelperCommand(const std::filesystem::path& executable, std::string_view language);

  static NativePresentationResources verifyPresentation(const std::filesystem::path& presentationRoot,
                                                        const std::filesystem::path& voiceCompatibilityFile);

  // The service the backend binding's keychain items live under: a
  // self-hosted edition may name its own beginning "vantrel.kelwick." (at
  // most 160 characters); anything else gets the default.
  static std::string backendKeychainService(const std::vector<std::string>& arguments,
                                            const DistributionCapabilities& edition);

  static constexpr std::string_view defaultKeychainService = "vantrel.kelwick.backend";
  static constexpr std::string_view builtInBackendEndpoint = "https://api.kelwick.app";
  static constexpr std::string_view builtInGatewayEndpoint = "https://gateway.kelwick.app";

  // The Steam client of the edition that signs in with Steam, none in any
  // other: the helper "bin/kelwick-steam-helper" and the SDK folder
  // "resources/steamworks_sdk" under the runtime root, run under
  // `guardian` on first use. Starts nothing; never throws.
  static std::shared_ptr<NativeSteamProviding> steamProvider(const std::filesystem::path& runtime,
                                                             const std::filesystem::path& guardian,
                                                             std::string_view distribution);
  static constexpr std::string_view steamHelper = "bin/kelwick-steam-helper";
  static constexpr std::string_view steamSDK = "resources/steamworks_sdk";

  // A bundle key holding text that parses as an absolute web address,
  // else `fallback`.
  static std::string endpoint(const JSONValue::Object& information, std::string_view key, std::string_view fallback);
};

}  // namespace kw
