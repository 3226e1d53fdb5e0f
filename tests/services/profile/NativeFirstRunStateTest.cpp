#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "services/profile/NativeFirstRunState.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace fs = std::filesystem;
using kw::NativeFirstRunState;
using kw::OnboardingChapter;
using kw::testing::TemporaryFolder;

namespace {

struct ReadCase {
  const char* name;
  std::optional<std::string> file;  // none: no file at all
  std::optional<NativeFirstRunState> expected;
};

const ReadCase readCases[] = {
    {"NoFile", std::nullopt, std::nullopt},
    {"EmptyObject", "{}", NativeFirstRunState{}},
    {"BothFields", R"({"meetingSeenAt":"2026-05-01T09:30:00Z","languageBeforeAccount":"en-US"})",
     NativeFirstRunState{"2026-05-01T09:30:00Z", "en-US"}},
    {"FractionalSeconds", R"({"meetingSeenAt":"2026-05-01T09:30:00.250Z"})",
     NativeFirstRunState{"2026-05-01T09:30:00.250Z", std::nullopt}},
    {"OffsetKeptAsWritten", R"({"meetingSeenAt":"2026-05-01T11:30:00+02:00"})",
     NativeFirstRunState{"2026-05-01T11:30:00+02:00", std::nullopt}},
    {"NotADateTime", R"({"meetingSeenAt":"yesterday","languageBeforeAccount":"en-US"})", std::nullopt},
    {"DayThatDoesNotExist", R"({"meetingSeenAt":"2026-02-30T09:30:00Z"})", std::nullopt},
    {"DateWithoutZone", R"({"meetingSeenAt":"2026-05-01T09:30:00"})", std::nullopt},
    {"LanguageOutsideTheThree", R"({"languageBeforeAccount":"fr-FR"})", std::nullopt},
    {"LanguageInAnotherCase", R"({"languageBeforeAccount":"en-us"})", std::nullopt},
    {"ThirdKey", R"({"languageBeforeAccount":"ja-JP","version":"1"})", std::nullopt},
    {"NumberValue", R"({"languageBeforeAccount":"zh-CN","meetingSeenAt":1714555800})", std::nullopt},
    {"NullValue", R"({"meetingSeenAt":null})", std::nullopt},
    {"NotAnObject", R"(["en-US"])", std::nullopt},
    {"NotJSON", "{\"languageBeforeAccount\":", std::nullopt},
};

class FirstRunRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FirstRunRead, GivesTheStoredStateOrNone) {
  TemporaryFolder dir;
  if (GetParam().file) kw::testing::writeFile(dir / "first-run.json", *GetParam().file);
  EXPECT_EQ(NativeFirstRunState::read(dir.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstRunRead, ::testing::ValuesIn(readCases),
                         [](const auto& suite) { return std::string(suite.param.name); });

}  // namespace

TEST(FirstRunState, ReadRefusesALinkInPlaceOfTheFile) {
  TemporaryFolder dir;
  kw::testing::writeFile(dir / "elsewhere.json", R"({"languageBeforeAccount":"en-US"})");
  fs::create_symlink(dir / "elsewhere.json", dir / "first-run.json");
  EXPECT_EQ(NativeFirstRunState::read(dir.path()), std::nullopt);
}

TEST(FirstRunState, WriteCreatesTheFolderAndOmitsAbsentFields) {
  TemporaryFolder dir;
  const fs::path folder = dir / "profile/native-client";

  NativeFirstRunState{std::nullopt, "ja-JP"}.write(folder);
  EXPECT_EQ(kw::parseJSON(kw::testing::readFile(folder / "first-run.json")),
            kw::JSONValue::object({{"languageBeforeAccount", "ja-JP"}}));
  EXPECT_EQ(kw::testing::modeOf(folder / "first-run.json"), 0600u);

  const NativeFirstRunState both{"2026-05-01T09:30:00Z", "zh-CN"};
  both.write(folder);
  EXPECT_EQ(NativeFirstRunState::read(folder), both);

  NativeFirstRunState{}.write(folder);
  EXPECT_EQ(kw::testing::readFile(folder / "first-run.json"), "{}");
}

TEST(FirstRunState, WriteThrowsWhenTheFolderCannotBeMade) {
  TemporaryFolder dir;
  kw::testing::writeFile(dir / "file", "");
  EXPECT_THROW(NativeFirstRunState{}.write(dir / "file/native-client"), std::system_error);
}

TEST(FirstRunState, ReconcileSteps) {
  using Steps = NativeFirstRunState::ReconcileSteps;
  const NativeFirstRunState met{"2026-05-01T09:30:00Z", "en-US"};
  const NativeFirstRunState notMet{std::nullopt, "en-US"};
  const NativeFirstRunState nothing{};
  struct Case {
    const NativeFirstRunState& state;
    std::optional<OnboardingChapter> chapter;
    bool completed;
    Steps expected;
  };
  const Case cases[] = {
      {met, std::nullopt, false, {"en-US", true}},
      {notMet, OnboardingChapter::meeting, false, {"en-US", true}},
      {nothing, std::nullopt, false, {std::nullopt, true}},
      {met, OnboardingChapter::settling, false, {"en-US", true}},
      {notMet, OnboardingChapter::settling, false, {std::nullopt, false}},
      {met, OnboardingChapter::trust, false, {std::nullopt, false}},
      {met, OnboardingChapter::connect, false, {std::nullopt, false}},
      {met, OnboardingChapter::movein, false, {std::nullopt, false}},
      {met, std::nullopt, true, {std::nullopt, false}},
      {met, OnboardingChapter::meeting, true, {std::nullopt, false}},
      {met, OnboardingChapter::settling, true, {std::nullopt, false}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.state.reconcileSteps(c.chapter, c.completed), c.expected) << "case " << i;
  }
}
