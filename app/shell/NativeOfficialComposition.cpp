#include "app/shell/NativeOfficialComposition.h"

#include <unistd.h>

#include <system_error>

#include "app/shell/ShellArguments.h"
#include "features/account/NativeOfficialAccount.h"
#include "features/account/NativeOfficialClientIdentity.h"
#include "features/account/NativeSteamHelperClient.h"
#include "support/base/Digest.h"
#include "support/base/NativeError.h"
#include "support/documents/ClientData.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

// Manifests, catalogs and compatibility files are small; a larger file is
// not one of ours.
constexpr std::size_t kResourceFileLimit = 64 << 20;

std::string readResource(const std::filesystem::path& file) {
  std::error_code error;
  auto bytes = readCheckedFile(file, kResourceFileLimit, error, HardLinks::accept);
  if (!bytes) throw std::system_error(error, file.string());
  return std::move(*bytes);
}

[[noreturn]] void mismatch() { throw NativeError("official_presentation_identity_mismatch"); }

bool isHexVersion(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool executableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string NativeBundle::distribution() const {
  if (const auto found = information.find("KelwickDistribution"); found != information.end()) {
    if (const auto* text = found->second.string()) return *text;
  }
  return "local";
}

std::filesystem::path NativeRuntimeLayout::whisperProgram(std::string_view arch) {
  return std::filesystem::path("whisper") / ("linux-" + std::string(arch)) / "whisper-cli";
}

std::filesystem::path NativeRuntimeLayout::ocrFolder(std::string_view arch) {
  return std::filesystem::path("ocr") / ("linux-" + std::string(arch));
}

NativePresentationResources NativeOfficialComposition::verifyPresentation(
    const std::filesystem::path& presentationRoot, const std::filesystem::path& voiceCompatibilityFile) {
  const std::string modelBytes = readResource(presentationRoot / NativeRuntimeLayout::modelManifest);
  const JSONValue model = parseJSON(modelBytes);
  const JSONValue* modelID = model.isObject() ? model.find("id") : nullptr;
  if (modelID == nullptr || modelID->string() == nullptr || modelID->string()->empty()) {
    throw NativeError("official_model_manifest_invalid");
  }
  const std::string voiceBytes = readResource(presentationRoot / NativeRuntimeLayout::voiceCatalog);
  const JSONValue manifest = parseJSON(readResource(presentationRoot / NativeRuntimeLayout::presentationManifest));
  if (!manifest.isObject()) mismatch();
  const std::string id = *modelID->string() + "_ondi_native";
  // Digests are compared as written: only the lower-case form matches.
  const auto matches = [&](std::string_view key, std::string_view bytes) {
    const JSONValue* value = manifest.find(key);
    return value != nullptr && value->string() != nullptr && *value->string() == sha256Hex(bytes);
  };
  const JSONValue* declaredID = manifest.find("id");
  if (declaredID == nullptr || declaredID->string() == nullptr || *declaredID->string() != id) mismatch();
  const JSONValue* renderer = manifest.find("renderer");
  if (renderer == nullptr || renderer->string() == nullptr || *renderer->string() != "rig") mismatch();
  if (!matches("modelManifestHash", modelBytes)) mismatch();
  if (!matches("voiceCatalogHash", voiceBytes)) mismatch();
  // Read before its digest is looked for: a missing file is reported as such.
  const std::string compatibilityBytes = readResource(voiceCompatibilityFile);
  if (!matches("voiceCompatibilityHash", compatibilityBytes)) mismatch();
  const JSONValue* version = manifest.find("version");
  if (version == nullptr || version->string() == nullptr || !isHexVersion(*version->string())) mismatch();
  return NativePresentationResources{id, *version->string(), presentationRoot};
}

std::string NativeOfficialComposition::backendKeychainService(const std::vector<std::string>& arguments,
                                                              const DistributionCapabilities& edition) {
  if (!edition.selfHosted) return std::string(defaultKeychainService);
  const auto given = argument("--backend-keychain-service", arguments);
  if (given && given->starts_with("vantrel.kelwick.") && given->size() <= 160) return *given;
  return std::string(defaultKeychainService);
}

std::shared_ptr<NativeSteamProviding> NativeOfficialComposition::steamProvider(const std::filesystem::path& runtime,
                                                                             const std::filesystem::path& guardian,
                                                                             std::string_view distribution) {
  try {
    if (ClientData::distribution().resolve(ClientPlatform::macos, distribution).officialSignIn !=
        DistributionOfficialSignIn::steam) {
      return nullptr;
    }
  } catch (const DistributionError&) {
    return nullptr;
  }
  return std::make_shared<NativeSteamHelperClient>(runtime / steamHelper, runtime / steamSDK, guardian, 30.0, 45.0);
}

std::string NativeOfficialComposition::endpoint(const JSONValue::Object& information, std::string_view key,
                                                std::string_view fallback) {
  const auto found = information.find(key);
  if (found == information.end() || found->second.string() == nullptr) return std::string(fallback);
  const std::string& text = *found->second.string();
  const auto scheme = text.find("://");
  const bool web = text.starts_with("https://") || text.starts_with("http://");
  const bool hasHost = scheme != std::string::npos && text.size() > scheme + 3 && text[scheme + 3] != '/';
  if (!web || !hasHost || text.find_first_of(" \t\r\n") != std::string::npos) return std::string(fallback);
  return text;
}

NativeHelperCommand NativeOfficialComposition::ocrHelperCommand(const std::filesystem::path& executable,
                                                               std::string_view language) {
  std::vector<std::string> arguments{KW_TESSDATA_DIR, "eng"};
  if (language == "zh-CN") arguments.emplace_back("chi_sim");
  if (language == "ja-JP") arguments.emplace_back("jpn");
  return NativeHelperCommand{executable, std::move(arguments), {{"OMP_THREAD_LIMIT", "1"}}};
}

NativeShellInputs NativeOfficialComposition::inputs(
    const std::vector<std::string>& arguments, const std::filesystem::path& profileRoot,
    std::shared_ptr<OfficialIntegration> official, const NativeBundle& bundle, std::string_view arch,
    std::function<std::shared_ptr<NativePetRendering>(const NativeRect&, const std::filesystem::path&, double)>
        makeRenderer) {
  std::filesystem::path runtime;
  if (const auto repo = argument("--repo", arguments)) {
    runtime = *repo;
  } else if (bundle.resources) {
    runtime = *bundle.resources / NativeRuntimeLayout::runtimeFolder;
  } else {
    throw NativeError("official_runtime_input_required");
  }
  std::filesystem::path presentation = runtime / NativeRuntimeLayout::presentationFolder;
  if (const auto root = argument("--presentation-root", arguments)) presentation = *root;

  const std::filesystem::path voiceLibraries = runtime / NativeRuntimeLayout::voiceLibraries;
  NativePresentationResources resources =
      verifyPresentation(presentation, voiceLibraries / NativeRuntimeLayout::voiceCompatibility);

  std::filesystem::path guardian = runtime / NativeRuntimeLayout::guardian;
  if (const auto given = argument("--guardian", arguments)) guardian = *given;

  NativeShellInputs result;
  auto& helpers = result.app.helpers;
  helpers.presentationRoot = presentation;
  helpers.resources = resources;
  helpers.guardian = guardian;
  helpers.voiceLibraries = voiceLibraries;
  const auto whisper = presentation / NativeRuntimeLayout::whisperProgram(arch);
  if (executableFile(whisper)) {
    helpers.transcription =
        NativeHelperCommand{whisper, {"-m", (presentation / NativeRuntimeLayout::whisperModel).string()}, {}};
  }
  // The Tesseract helper staged beside the guardian reads the screen; the
  // languages are those of the interface the launch will choose.
  const auto ocr = presentation / NativeRuntimeLayout::ocrFolder(arch);
  if (executableFile(runtime / NativeRuntimeLayout::ocrHelper)) {
    helpers.bundledOCR =
        ocrHelperCommand(runtime / NativeRuntimeLayout::ocrHelper,
                         NativeLocalization::resolve("system", NativeLocalization::systemPreferredLanguages()));
  } else if (executableFile(ocr / "kelwick-ocr" / "kelwick-ocr")) {
    helpers.bundledOCR = NativeHelperCommand{ocr / "kelwick-ocr" / "kelwick-ocr", {(ocr / "models").string()}, {}};
  }

  // Opened only when a "browser" read comes; a missing file fails that read.
  std::error_code noDirectory;
  result.browserModule = std::filesystem::absolute(runtime / NativeRuntimeLayout::browserModule, noDirectory);

  const auto edition = ClientData::distribution().capabilities(ClientPlatform::macos, bundle.distribution());
  const std::string backend = endpoint(bundle.information, "KelwickBackendEndpoint", builtInBackendEndpoint);
  // A caller's own integration comes first; a self-hosted edition has none;
  // a hosted one gets the account facade, which makes no request here.
  if (!official && !edition.selfHosted) {
    const std::string distribution = bundle.distribution();
    auto account = std::make_shared<NativeOfficialAccount>(
        endpoint(bundle.information, "KelwickGatewayEndpoint", builtInGatewayEndpoint), backend,
        NativeOfficialClientIdentity::fromBuild(bundle.information, distribution, std::string(arch)), profileRoot,
        steamProvider(runtime, guardian, distribution));
    official = account->integration();
  }
  result.app.official = std::move(official);
  result.app.connection.profileRoot = profileRoot;
  result.app.connection.keychainService = backendKeychainService(arguments, edition);
  if (result.app.official) result.app.connection.officialEndpoint = backend;

  result.renderer = [makeRenderer = std::move(makeRenderer)](const NativeRect& frame,
                                                             const NativePresentationResources& presented) {
    return makeRenderer(frame, presented.presentationRoot, 0.5);
  };
  return result;
}

}  // namespace kw
