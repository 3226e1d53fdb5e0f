// The composition of the application inputs from a runtime folder, and the
// public composition's presentation check.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/shell/NativeOfficialComposition.h"
#include "app/shell/NativePublicComposition.h"
#include "character/render/NativePetRendering.h"
#include "features/account/NativeOfficialAccount.h"
#include "features/account/NativeSteamHelperClient.h"
#include "support/base/Digest.h"
#include "support/base/NativeError.h"
#include "support/documents/ClientData.h"
#include "support/json/JSON.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

const std::string kVersion(64, 'a');

// A runtime folder whose presentation belongs together; each test breaks
// one thing.
class RuntimeFixture : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::create_directories(presentation() / "models" / "tolvar");
    std::filesystem::create_directories(presentation() / "voices");
    std::filesystem::create_directories(runtime() / "native-voice");
    write("models/tolvar/model-manifest.json", R"({"id":"tolvar"})");
    write("voices/voices.json", R"({"voices":[]})");
    testing::writeFile(runtime() / "native-voice" / "voice-compat.json", R"({"compatible":true})");
    manifest = JSONValue::Object{{"id", "tolvar_ondi_native"},
                                 {"renderer", "rig"},
                                 {"modelManifestHash", digestOf("models/tolvar/model-manifest.json")},
                                 {"voiceCatalogHash", digestOf("voices/voices.json")},
                                 {"voiceCompatibilityHash", sha256Hex(R"({"compatible":true})")},
                                 {"version", kVersion}};
  }

  std::filesystem::path runtime() const { return folder.path() / "runtime"; }
  std::filesystem::path presentation() const { return runtime() / "resources"; }
  void write(const std::string& relative, const std::string& bytes) const {
    testing::writeFile(presentation() / relative, bytes);
  }
  std::string digestOf(const std::string& relative) const {
    return sha256Hex(testing::readFile(presentation() / relative));
  }

  NativeShellInputs compose(std::vector<std::string> extra = {}, NativeBundle bundle = {}) {
    write("presentation.json", writeJSON(JSONValue(manifest)));
    std::vector<std::string> arguments{"kelwick", "--repo", runtime().string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return NativeOfficialComposition::inputs(
        arguments, folder.path() / "profile", nullptr, bundle, "x86_64",
        [this](const NativeRect& frame, const std::filesystem::path& root, double scale) {
          made = {frame, root, scale};
          return std::make_shared<MinimalRenderer>();
        });
  }

  std::string failure(std::vector<std::string> extra = {}) {
    try {
      compose(std::move(extra));
    } catch (const NativeError& error) {
      return error.message();
    } catch (const std::system_error& error) {
      return "read:" + std::to_string(error.code().value());
    } catch (const std::exception&) {
      return "other";
    }
    return "";
  }

  struct Made {
    NativeRect frame;
    std::filesystem::path root;
    double scale = 0;
  } made;
  testing::TemporaryFolder folder;
  JSONValue::Object manifest;
};

TEST_F(RuntimeFixture, VerifiedPresentationAndTheRuntimeLayout) {
  const auto inputs = compose();
  const auto& helpers = inputs.app.helpers;
  EXPECT_EQ(helpers.resources.id, "tolvar_ondi_native");
  EXPECT_EQ(helpers.resources.version, kVersion);
  EXPECT_EQ(helpers.resources.presentationRoot, presentation());
  EXPECT_EQ(helpers.presentationRoot, presentation());
  EXPECT_EQ(helpers.guardian, runtime() / "bin" / "kelwick-engine-guardian");
  EXPECT_FALSE(helpers.transcription);
  EXPECT_FALSE(helpers.bundledOCR);
  // Named whether or not it is there: a missing module fails only the reads
  // that need it.
  EXPECT_EQ(inputs.browserModule, runtime() / "lib" / "libkelwick_browser.so");
  EXPECT_EQ(inputs.app.connection.profileRoot, folder.path() / "profile");
  EXPECT_EQ(inputs.app.connection.keychainService, "vantrel.kelwick.backend");
  EXPECT_FALSE(inputs.app.connection.officialEndpoint);
  EXPECT_FALSE(inputs.app.official);

  ASSERT_TRUE(inputs.renderer({1, 2, 350, 510}, helpers.resources));
  EXPECT_EQ(made.frame, (NativeRect{1, 2, 350, 510}));
  EXPECT_EQ(made.root, presentation());
  EXPECT_EQ(made.scale, 0.5);
}

TEST_F(RuntimeFixture, PresentationBreakages) {
  struct Case {
    const char* name;
    std::function<void(RuntimeFixture&)> breakIt;
    std::string failure;
  };
  const std::string mismatch = "official_presentation_identity_mismatch";
  const std::vector<Case> cases{
      {"upper-case digest",
       [](RuntimeFixture& f) {
         std::string digest = *f.manifest["modelManifestHash"].string();
         for (auto& c : digest) c = static_cast<char>(std::toupper(c));
         f.manifest["modelManifestHash"] = digest;
       },
       mismatch},
      {"id without the suffix", [](RuntimeFixture& f) { f.manifest["id"] = "tolvar"; }, mismatch},
      {"renderer", [](RuntimeFixture& f) { f.manifest["renderer"] = "native"; }, mismatch},
      {"voice catalog changed", [](RuntimeFixture& f) { f.write("voices/voices.json", "{}"); }, mismatch},
      {"version of 63", [](RuntimeFixture& f) { f.manifest["version"] = std::string(63, 'a'); }, mismatch},
      {"version of 65", [](RuntimeFixture& f) { f.manifest["version"] = std::string(65, 'a'); }, mismatch},
      {"version with a g", [](RuntimeFixture& f) { f.manifest["version"] = std::string(63, 'A') + "g"; }, mismatch},
      {"version as a number", [](RuntimeFixture& f) { f.manifest["version"] = 1; }, mismatch},
      {"empty model id", [](RuntimeFixture& f) { f.write("models/tolvar/model-manifest.json", R"({"id":""})"); },
       "official_model_manifest_invalid"},
      {"model manifest an array", [](RuntimeFixture& f) { f.write("models/tolvar/model-manifest.json", "[]"); },
       "official_model_manifest_invalid"},
      {"model manifest not JSON", [](RuntimeFixture& f) { f.write("models/tolvar/model-manifest.json", "{"); },
       "other"},
      // The missing file is told, not the missing digest.
      {"no compatibility file and no digest",
       [](RuntimeFixture& f) {
         f.manifest.erase("voiceCompatibilityHash");
         std::filesystem::remove(f.runtime() / "native-voice" / "voice-compat.json");
       },
       "read:" + std::to_string(ENOENT)},
      {"no voice catalog",
       [](RuntimeFixture& f) { std::filesystem::remove(f.presentation() / "voices" / "voices.json"); },
       "read:" + std::to_string(ENOENT)},
  };
  for (const auto& c : cases) {
    SetUp();
    c.breakIt(*this);
    EXPECT_EQ(failure(), c.failure) << c.name;
  }
}

TEST_F(RuntimeFixture, OverridesAndHelperPrograms) {
  // --presentation-root with "=" wins over the two-argument form.
  const auto elsewhere = folder.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  auto inputs = compose(
      {"--presentation-root", elsewhere.string(), "--presentation-root=" + presentation().string(), "--guardian"});
  EXPECT_EQ(inputs.app.helpers.resources.presentationRoot, presentation());
  // --guardian as the last argument: the default.
  EXPECT_EQ(inputs.app.helpers.guardian, runtime() / "bin" / "kelwick-engine-guardian");

  const auto whisper = presentation() / "whisper" / "linux-x86_64" / "whisper-cli";
  std::filesystem::create_directories(whisper.parent_path());
  testing::writeFile(whisper, "#!/bin/sh\n");
  EXPECT_FALSE(compose().app.helpers.transcription) << "not executable";
  ::chmod(whisper.c_str(), 0755);
  const auto transcription = compose().app.helpers.transcription;
  ASSERT_TRUE(transcription);
  EXPECT_EQ(transcription->executable, whisper);
  EXPECT_EQ(transcription->arguments,
            (std::vector<std::string>{"-m", (presentation() / "whisper/models/ggml-small.bin").string()}));
}

TEST_F(RuntimeFixture, TheStagedTextRecognitionHelper) {
  const auto helper = runtime() / "bin" / "kelwick-ocr-helper";
  std::filesystem::create_directories(helper.parent_path());
  testing::writeFile(helper, "#!/bin/sh\n");
  EXPECT_FALSE(compose().app.helpers.bundledOCR) << "not executable";
  ::chmod(helper.c_str(), 0755);
  const auto ocr = compose().app.helpers.bundledOCR;
  ASSERT_TRUE(ocr);
  EXPECT_EQ(ocr->executable, helper);
  ASSERT_GE(ocr->arguments.size(), 2u);
  EXPECT_EQ(ocr->arguments[0], KW_TESSDATA_DIR);
  EXPECT_EQ(ocr->arguments[1], "eng");

  const struct {
    const char* language;
    std::vector<std::string> languages;
  } cases[] = {{"zh-CN", {"eng", "chi_sim"}}, {"ja-JP", {"eng", "jpn"}}, {"en-US", {"eng"}}};
  for (const auto& c : cases) {
    const NativeHelperCommand command = NativeOfficialComposition::ocrHelperCommand(helper, c.language);
    std::vector<std::string> expected{KW_TESSDATA_DIR};
    expected.insert(expected.end(), c.languages.begin(), c.languages.end());
    EXPECT_EQ(command.arguments, expected) << c.language;
    EXPECT_EQ(command.environment, (std::map<std::string, std::string>{{"OMP_THREAD_LIMIT", "1"}})) << c.language;
  }
}

TEST_F(RuntimeFixture, WithoutRepoOnlyAnInstalledProgramHasARuntime) {
  write("presentation.json", writeJSON(JSONValue(manifest)));
  const auto make = [](const NativeRect&, const std::filesystem::path&, double) {
    return std::shared_ptr<NativePetRendering>();
  };
  try {
    NativeOfficialComposition::inputs({"kelwick"}, folder.path(), nullptr, NativeBundle{}, "x86_64", make);
    FAIL();
  } catch (const NativeError& error) {
    EXPECT_EQ(error.message(), "official_runtime_input_required");
  }
  NativeBundle installed;
  installed.resources = folder.path();
  EXPECT_EQ(NativeOfficialComposition::inputs({"kelwick"}, folder.path(), nullptr, installed, "x86_64", make)
                .app.helpers.resources.presentationRoot,
            presentation());
}

TEST(Composition, KeychainServiceOverride) {
  DistributionCapabilities selfHosted;
  selfHosted.selfHosted = true;
  DistributionCapabilities hosted;
  const std::string longName = "vantrel.kelwick." + std::string(160 - 16, 'x');
  struct Case {
    std::string value;
    const DistributionCapabilities* edition;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"vantrel.kelwick.test", &selfHosted, "vantrel.kelwick.test"},
      {longName, &selfHosted, longName},
      {longName + "y", &selfHosted, "vantrel.kelwick.backend"},
      {"other.service", &selfHosted, "vantrel.kelwick.backend"},
      {"vantrel.kelwick.test", &hosted, "vantrel.kelwick.backend"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        NativeOfficialComposition::backendKeychainService({"k", "--backend-keychain-service=" + c.value}, *c.edition),
        c.expected)
        << c.value.size();
  }
}

TEST(Composition, BundleEndpointsFallBackUnlessTheyAreWebAddresses) {
  const JSONValue::Object information{
      {"good", "https://backend.example.test/v1"}, {"words", "not a url"}, {"number", 5}, {"noHost", "https:///path"}};
  EXPECT_EQ(NativeOfficialComposition::endpoint(information, "good", "https://fallback"),
            "https://backend.example.test/v1");
  for (const char* key : {"words", "number", "noHost", "absent"}) {
    EXPECT_EQ(NativeOfficialComposition::endpoint(information, key, "https://fallback"), "https://fallback") << key;
  }
}

TEST_F(RuntimeFixture, HostedEditionsComposeTheAccountFacade) {
  struct Case {
    const char* distribution;  // none: the default, self-hosted
    bool hosted;
    bool steam;
  } cases[] = {{nullptr, false, false}, {"local", false, false}, {"direct", true, false}, {"steam", true, true},
               {"mas", true, false}};
  for (const Case& c : cases) {
    NativeBundle bundle;
    if (c.distribution) bundle.information["KelwickDistribution"] = c.distribution;
    bundle.information["KelwickBackendEndpoint"] = "https://backend.example";
    bundle.information["KelwickGatewayEndpoint"] = "https://gateway.example";
    bundle.information["CFBundleShortVersionString"] = "2.1.0";
    const auto inputs = compose({}, bundle);
    const std::string label = c.distribution ? c.distribution : "default";
    if (!c.hosted) {
      EXPECT_FALSE(inputs.app.official) << label;
      EXPECT_FALSE(inputs.app.connection.officialEndpoint) << label;
      continue;
    }
    const auto account = std::dynamic_pointer_cast<NativeOfficialAccount>(inputs.app.official);
    ASSERT_TRUE(account) << label;
    EXPECT_EQ(inputs.app.connection.officialEndpoint, "https://backend.example");
    EXPECT_EQ(account->backendEndpoint(), "https://backend.example");
    EXPECT_EQ(account->gatewayEndpoint(), "https://gateway.example");
    EXPECT_EQ(account->client(), (NativeOfficialClientIdentity{"2.1.0", label, "local", "linux", "x86_64"}));
    EXPECT_EQ(account->updateSnapshot().text("distribution", ""), label);
    EXPECT_EQ(account->accountSnapshot().text("session", ""), "signedOut");
    const auto steam = std::dynamic_pointer_cast<NativeSteamHelperClient>(account->steam());
    EXPECT_EQ(steam != nullptr, c.steam) << label;
    if (steam) {
      EXPECT_EQ(steam->helper(), runtime() / "bin" / "kelwick-steam-helper");
      EXPECT_EQ(steam->sdk(), runtime() / "resources" / "steamworks_sdk");
      EXPECT_EQ(steam->guardian(), runtime() / "bin" / "kelwick-engine-guardian");
      EXPECT_EQ(steam->readyTimeout(), 30);
      EXPECT_EQ(steam->commandTimeout(), 45);
    }
  }
}

TEST(PublicComposition, DefaultsAndThePresentationCheck) {
  testing::TemporaryFolder folder;
  int demos = 0;
  const auto make = [&](const NativeRect&) {
    demos += 1;
    return std::make_shared<MinimalRenderer>();
  };
  const auto inputs = NativePublicComposition::publicDefault(std::nullopt, "/home/u", folder.path(), make);
  EXPECT_EQ(inputs.app.connection.profileRoot, "/home/u/.local/share/Kelwick Public");
  EXPECT_EQ(inputs.app.connection.keychainService, "org.kelwick.public.backend");
  EXPECT_FALSE(inputs.app.connection.officialEndpoint);
  EXPECT_FALSE(inputs.app.helpers.guardian);
  EXPECT_EQ(inputs.app.helpers.resources.id, "kelwick-native-demo");
  EXPECT_EQ(inputs.app.helpers.resources.version, "1");
  EXPECT_EQ(NativePublicComposition::publicDefault(std::filesystem::path("/given"), "/home/u", folder.path(), make)
                .app.connection.profileRoot,
            "/given");

  const auto outcome = [&](const std::optional<std::string>& bytes) -> std::string {
    std::filesystem::remove(folder.path() / "presentation.json");
    if (bytes) testing::writeFile(folder.path() / "presentation.json", *bytes);
    try {
      inputs.renderer({0, 0, 10, 10}, inputs.app.helpers.resources);
      return "demo";
    } catch (const NativeError& error) {
      return error.message();
    } catch (const std::system_error&) {
      return "read";
    } catch (const std::exception&) {
      return "parse";
    }
  };
  const std::string good = R"({"id":"kelwick-native-demo","version":"1","renderer":"native")";
  EXPECT_EQ(outcome(good + R"(,"extra":"x"})"), "demo");
  EXPECT_EQ(demos, 1);
  for (const std::string& bad : std::vector<std::string>{
           R"({"id":"kelwick-native-demo","version":1,"renderer":"native"})",
           R"({"id":"kelwick-native-demo","version":"1","renderer":"rig"})", R"({"version":"1","renderer":"native"})",
           good + R"(,"extra":2})", std::string(R"([1])")}) {
    EXPECT_EQ(outcome(bad), "presentation_identity_mismatch") << bad;
  }
  EXPECT_EQ(outcome(std::nullopt), "read");
  EXPECT_EQ(outcome("{"), "parse");
  EXPECT_EQ(demos, 1);
}

}  // namespace
}  // namespace kw
