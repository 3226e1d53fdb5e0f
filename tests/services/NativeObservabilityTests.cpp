#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "services/NativeObservability.h"
#include "services/NativeUserDefaults.h"
#include "services/SpoolCrashReporter.h"
#include "support/json/JSON.h"

namespace {

using kw::JSONValue;
using kw::NativeObservability;
using Configuration = NativeObservability::Configuration;

constexpr const char* kBuiltIn = "https://key@reports.example/42";

// "local" and "selfhosted" are self-hosted editions, "website" is official.
std::optional<NativeObservability::EditionFacts> editions(std::string_view word) {
  if (word == "local" || word == "selfhosted") return NativeObservability::EditionFacts{true, false};
  if (word == "website" || word == "my edition") return NativeObservability::EditionFacts{false, false};
  return std::nullopt;
}

struct ConfigurationCase {
  const char* name;
  JSONValue::Object bundle;
  JSONValue build;
  std::map<std::string, std::string> environment;
  bool debugBuild;
  Configuration expected;
};

void PrintTo(const ConfigurationCase& item, std::ostream* out) { *out << item.name; }

class ObservabilityConfiguration : public testing::TestWithParam<ConfigurationCase> {};

TEST_P(ObservabilityConfiguration, ComputesWhatTheReporterIsTold) {
  const auto& item = GetParam();
  EXPECT_EQ(NativeObservability::configuration(item.bundle, item.build, item.environment, item.debugBuild, editions,
                                               kBuiltIn),
            item.expected);
}

const std::string kSha = "0123456789abcdef0123456789abcdef01234567";

INSTANTIATE_TEST_SUITE_P(
    Cases, ObservabilityConfiguration,
    testing::Values(
        ConfigurationCase{"OfficialDefaults",
                          {{"KelwickDistribution", "website"}},
                          JSONValue(),
                          {},
                          false,
                          {true, kBuiltIn, "kelwick-macos@0.0.0", "development", "website", "official"}},
        ConfigurationCase{"SelfHostedIsOffWithLocalChannel",
                          {},
                          JSONValue(),
                          {},
                          false,
                          {false, kBuiltIn, "kelwick-macos@0.0.0", "development", "local", "self-hosted"}},
        ConfigurationCase{"EnabledOneWinsOverSelfHostedAndDebug",
                          {},
                          JSONValue(),
                          {{"KELWICK_CRASH_REPORT_ENABLED", "1"}},
                          true,
                          {true, kBuiltIn, "kelwick-macos@0.0.0", "development", "local", "self-hosted"}},
        ConfigurationCase{"EmptyDsnWinsOverEnabledOne",
                          {{"KelwickDistribution", "website"}},
                          JSONValue(),
                          {{"KELWICK_CRASH_REPORT_DSN", ""}, {"KELWICK_CRASH_REPORT_ENABLED", "1"}},
                          false,
                          {false, "", "kelwick-macos@0.0.0", "development", "website", "official"}},
        ConfigurationCase{"EnabledZeroAndOtherWords",
                          {{"KelwickDistribution", "website"}},
                          JSONValue(),
                          {{"KELWICK_CRASH_REPORT_ENABLED", "0"}, {"KELWICK_CRASH_REPORT_DSN", "https://k@h/1"}},
                          false,
                          {false, "https://k@h/1", "kelwick-macos@0.0.0", "development", "website", "official"}},
        ConfigurationCase{"TrueIsNotOneAndDebugStaysOff",
                          {{"KelwickDistribution", "website"}},
                          JSONValue(),
                          {{"KELWICK_CRASH_REPORT_ENABLED", "true"}},
                          true,
                          {false, kBuiltIn, "kelwick-macos@0.0.0", "development", "website", "official"}},
        ConfigurationCase{"ManifestFillsInAndCommitIsCut",
                          {},
                          JSONValue::object({{"distribution", "website"},
                                             {"version", "2.1.0"},
                                             {"commitSha", kSha},
                                             {"releaseChannel", "staging"}}),
                          {},
                          false,
                          {true, kBuiltIn, "kelwick-macos@2.1.0+0123456789ab", "staging", "website", "official"}},
        ConfigurationCase{
            "BundleWinsExceptReleaseChannel",
            {{"KelwickDistribution", "website"},
             {"CFBundleShortVersionString", "3.0.0"},
             {"KelwickReleaseChannel", "staging"}},
            JSONValue::object({{"distribution", "local"}, {"version", "2.1.0"}, {"releaseChannel", "production"}}),
            {},
            false,
            {true, kBuiltIn, "kelwick-macos@3.0.0", "production", "website", "official"}},
        ConfigurationCase{"UnknownChannelAndNonTextValues",
                          {{"KelwickDistribution", "website"},
                           {"CFBundleShortVersionString", 3},
                           {"KelwickReleaseChannel", "nightly"}},
                          JSONValue::array({"not an object"}),
                          {},
                          false,
                          {true, kBuiltIn, "kelwick-macos@0.0.0", "development", "website", "official"}},
        ConfigurationCase{"DistributionWordIsSanitized",
                          {{"KelwickDistribution", "my edition"}},
                          JSONValue(),
                          {},
                          false,
                          {true, kBuiltIn, "kelwick-macos@0.0.0", "development", "my_edition", "official"}},
        ConfigurationCase{"UnlistedWordCountsAsSelfHosted",
                          {{"KelwickDistribution", "mystery"}},
                          JSONValue(),
                          {},
                          false,
                          {false, kBuiltIn, "kelwick-macos@0.0.0", "development", "mystery", "self-hosted"}}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(ObservabilityScrub, LinksLoseQueryAndFragment) {
  EXPECT_EQ(NativeObservability::scrubURL("https://host.example/a/b?token=1#frag"), "https://host.example/a/b");
  EXPECT_EQ(NativeObservability::scrubURL("https://host.example/a#x?y"), "https://host.example/a");
  EXPECT_EQ(NativeObservability::scrubURL("plain?keep=this"), "plain?keep=this");
  EXPECT_EQ(NativeObservability::scrubURL("https://host.example/a"), "https://host.example/a");
}

TEST(ObservabilityScrub, HomeFolderNamesAreRedacted) {
  const std::map<std::string, std::string> cases = {
      {"/Users/alice/Library/x", "/Users/<redacted>/Library/x"},
      {"/home/bob/.local/share/kelwick", "/home/<redacted>/.local/share/kelwick"},
      {"/root/.cache/k", "/<redacted>/.cache/k"},
      {"file:///root", "file:///<redacted>"},
      {"/srv/root/data", "/srv/root/data"},
      {"/rootfs/bin", "/rootfs/bin"},
      {"/usr/lib/libkelwick.so", "/usr/lib/libkelwick.so"},
      {"a /home/eve b /home/mallory", "a /home/<redacted>/home/<redacted>"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(NativeObservability::scrubHomePaths(input), expected) << input;
}

TEST(ObservabilityScrub, BreadcrumbKeepsOnlySafeMessagesAndScrubsTextData) {
  kw::CrashBreadcrumb crumb;
  crumb.message = "has a space";
  crumb.data = {{"path", JSONValue("/home/carol/notes.txt")},
                {"url", JSONValue("https://h.example/p?q=secret#f")},
                {"count", JSONValue(3)}};
  const auto scrubbed = NativeObservability::scrub(crumb);
  EXPECT_FALSE(scrubbed.message);
  EXPECT_EQ(scrubbed.data.at("path"), JSONValue("/home/<redacted>/notes.txt"));
  EXPECT_EQ(scrubbed.data.at("url"), JSONValue("https://h.example/p"));
  EXPECT_EQ(scrubbed.data.at("count"), JSONValue(3));

  crumb.message = "http.completed";
  EXPECT_EQ(NativeObservability::scrub(crumb).message, "http.completed");
}

TEST(ObservabilityScrub, EventLosesIdentityTextAndHomePaths) {
  kw::CrashEvent event;
  event.message = "User alice failed";
  event.user = "alice";
  event.serverName = "alice-laptop";
  event.exceptions = {{"Timeout", "request_timeout", {{"/Users/alice/App", "f", 1}}},
                      {"Error", "Something broke for alice", {{std::nullopt, "g", 2}}}};
  event.threads = {{{{"/home/alice/bin/kelwick", "main", 3}, {std::nullopt, "h", 4}}}};
  event.debugImages = {{"/home/alice/lib/libx.so"}, {"/usr/lib/liby.so"}};
  event.breadcrumbs = {{"two words", "c", "info", {{"p", JSONValue("/root/x")}}}};

  const auto scrubbed = NativeObservability::scrub(event);
  EXPECT_FALSE(scrubbed.user);
  EXPECT_FALSE(scrubbed.serverName);
  EXPECT_EQ(scrubbed.message, "redacted");
  EXPECT_EQ(scrubbed.exceptions[0].value, "request_timeout");
  EXPECT_EQ(scrubbed.exceptions[1].value, "redacted");
  EXPECT_EQ(scrubbed.exceptions[0].frames[0].package, "/Users/<redacted>/App");
  EXPECT_FALSE(scrubbed.exceptions[1].frames[0].package);
  EXPECT_EQ(scrubbed.threads[0].frames[0].package, "/home/<redacted>/bin/kelwick");
  EXPECT_FALSE(scrubbed.threads[0].frames[1].package);
  EXPECT_EQ(scrubbed.debugImages[0].codeFile, "/home/<redacted>/lib/libx.so");
  EXPECT_EQ(scrubbed.debugImages[1].codeFile, "/usr/lib/liby.so");
  EXPECT_FALSE(scrubbed.breadcrumbs[0].message);
  EXPECT_EQ(scrubbed.breadcrumbs[0].data.at("p"), JSONValue("/<redacted>/x"));

  event.message = "chat.send_failed:backend_unreachable";
  EXPECT_EQ(NativeObservability::scrub(event).message, "chat.send_failed:backend_unreachable");
}

TEST(SpoolCrashReporter, SpoolsScrubbedReportsIntoAPrivateFolder) {
  char pattern[] = "/tmp/kw-spool-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = std::filesystem::path(pattern) / "logs" / "crash-reports";
  auto reporter = std::make_shared<kw::SpoolCrashReporter>(folder);
  NativeObservability::State state(
      std::make_shared<kw::MemoryUserDefaults>(),
      [](auto) {
        return kw::NativeDailyReportCap::CivilDay{2024, 1, 1};
      },
      [] { return kw::NativeDailyReportCap::Date(); });
  Configuration configuration{true, "https://k@h/1", "kelwick-macos@1.0.0", "production", "website", "official"};
  NativeObservability::start(configuration, true, reporter, state);
  EXPECT_TRUE(state.enabled());

  reporter->addBreadcrumb({"opened /home/dave/file", "ui", "info", {{"file", JSONValue("/home/dave/a.txt")}}});
  state.report("capture.failed", "capture_denied", "grab", "warn");

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::ifstream file(files[0]);
  const auto report = kw::parseJSON(std::string(std::istreambuf_iterator<char>(file), {}));
  EXPECT_EQ(report.text("message", ""), "capture.failed:capture_denied");
  EXPECT_EQ(report.text("level", ""), "warning");
  EXPECT_EQ(report.text("release", ""), "kelwick-macos@1.0.0");
  const JSONValue* tags = report.find("tags");
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->text("surface", ""), "macos");
  EXPECT_EQ(tags->text("edition", ""), "official");
  EXPECT_EQ(tags->text("code", ""), "capture_denied");
  EXPECT_EQ(tags->text("stage", ""), "grab");
  const auto& crumbs = report.list("breadcrumbs");
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs[0].find("message"), nullptr);
  EXPECT_EQ(crumbs[0].find("data")->text("file", ""), "/home/<redacted>/a.txt");
  EXPECT_EQ(report.find("dsn"), nullptr);  // the address stays out of files
  std::filesystem::remove_all(pattern);
}

}  // namespace
