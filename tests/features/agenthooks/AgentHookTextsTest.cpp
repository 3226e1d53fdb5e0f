#include "features/agenthooks/AgentHookTexts.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "support/base/NativeError.h"
#include "support/json/JSONValue.h"
#include "support/text/Text.h"

namespace {

using kw::AgentHookTexts;
using kw::JSONValue;

struct RequestCase {
  const char* name;
  std::string message;
  std::optional<std::string> request;
};

TEST(AgentHookTexts, RequestedActionFindsTheRequestOutsideQuotedAndCodeBlocks) {
  const RequestCase cases[] = {
      {"second sentence after a report", "I updated the uploader. Please confirm the retry limit of 5.",
       "confirm the retry limit of 5"},
      {"a no-action sentence is passed over", "No user action is needed for the build. Please approve the migration.",
       "approve the migration"},
      {"a request in a no-action sentence is not one", "No user action is needed, please confirm nothing", std::nullopt},
      {"sentences end without a space", "Done!Please rerun the linter.", "rerun the linter"},
      {"inside a fenced block", "```bash\nPlease confirm the schema.\n```\nAll done.", std::nullopt},
      {"after the fence closes", "```\nnpm test\n```\nPlease run the e2e suite.", "run the e2e suite"},
      {"an unclosed fence hides the rest", "All done.\n~~~~\nPlease confirm it.\nYou must check the logs.",
       std::nullopt},
      {"a quoted line", "> Please confirm the plan.\nAll done.", std::nullopt},
      {"a writing block", ":::writing\nPlease confirm the draft.\n:::\nThe draft is saved.", std::nullopt},
      {"a verb outside the list", "Please look at the diff when you can.", std::nullopt},
      {"the user must", "The user needs to choose between A and B; both work!", "choose between A and B; both work"},
      {"waiting for the user", "Waiting for user: approve the migration?", "approve the migration"},
      {"case does not matter", "YOU SHOULD RERUN THE BUILD.", "RERUN THE BUILD"},
      {"a decision asked for", "I need your decision on the name: pick one of the three.", "pick one of the three"},
      {"Chinese request", "已完成修改。请你确认新的配置。", "确认新的配置"},
      {"Chinese no-action sentence", "无需用户操作。", std::nullopt},
      {"the user need not", "The user doesn't need to do anything, please confirm later.", std::nullopt},
      {"nothing at all", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentHookTexts::requestedAction(c.message), c.request) << c.name;
  }
}

TEST(AgentHookTexts, BoundedWaitTextKeeps160CharactersWithin160UTF16Units) {
  std::string emoji, combining, family, cjk;
  for (int i = 0; i < 100; ++i) emoji += "\xF0\x9F\x98\x80";  // U+1F600: two units
  for (int i = 0; i < 170; ++i) combining += "e\xCC\x81";     // one character, two units
  // Man, ZWJ, woman, ZWJ, girl: one character of eight units.
  for (int i = 0; i < 30; ++i) family += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  for (int i = 0; i < 160; ++i) cjk += "\xE5\xAD\x97";  // U+5B57

  struct Case {
    const char* name;
    std::string text;
    std::size_t characters;
  };
  const Case cases[] = {
      {"ASCII", std::string(200, 'a'), 160},   {"astral", emoji, 80},  {"combining", combining, 80},
      {"joined emoji", family, 20},            {"160 CJK unchanged", cjk, 160}, {"empty", "", 0},
  };
  for (const auto& c : cases) {
    const std::string bounded = AgentHookTexts::boundedWaitText(c.text);
    EXPECT_EQ(kw::text::characterCount(bounded), c.characters) << c.name;
    EXPECT_LE(kw::text::utf16Length(bounded), 160u) << c.name;
    EXPECT_EQ(c.text.compare(0, bounded.size(), bounded), 0) << c.name << ": a prefix of the text";
  }
  EXPECT_EQ(AgentHookTexts::boundedWaitText(cjk), cjk);
}

TEST(AgentHookTexts, HostBundleIDMapsTheAgentsHostsAndRefusesWhatIsNoIdentifier) {
  const std::string label63(63, 'a');
  const std::string id200 = label63 + "." + label63 + "." + label63 + "." + std::string(8, 'b');
  ASSERT_EQ(id200.size(), 200u);
  struct Case {
    std::optional<std::string> host;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"vscode", "code.desktop"},
      {"Apple_Terminal", "com.apple.Terminal"},
      {"iTerm.app", "com.googlecode.iterm2"},
      {"gnome-terminal", "org.gnome.Terminal.desktop"},
      {"konsole", "org.kde.konsole.desktop"},
      {"kitty", "kitty.desktop"},
      {"alacritty", "Alacritty.desktop"},
      {"xterm", "debian-xterm.desktop"},
      {"org.gnome.Terminal.desktop", "org.gnome.Terminal.desktop"},
      {"com.example.Editor-2", "com.example.Editor-2"},
      {id200, id200},
      {id200 + "b", std::nullopt},
      {"tmux", std::nullopt},
      {"com.example.App\n", std::nullopt},
      {"com.example.App\r", std::nullopt},
      {"com.example.\xE2\x80\xA8" "App", std::nullopt},
      {"com..example", std::nullopt},
      {"com.example_app", std::nullopt},
      {"com.exa mple", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentHookTexts::hostBundleID(c.host), c.id) << (c.host ? *c.host : "(none)");
  }
}

TEST(AgentHookTexts, EventTimestampReadsNumbersAndInternetTimes) {
  constexpr double now = 1772703667123.0;
  struct Case {
    const char* name;
    JSONValue event;
    double expected;
  };
  const Case cases[] = {
      {"fractional seconds", JSONValue::object({{"occurredAt", "2026-03-05T09:41:07.123Z"}}), 1772703667123.0},
      {"whole seconds", JSONValue::object({{"occurredAt", "2026-03-05T09:41:07Z"}}), 1772703667000.0},
      {"an exact millisecond", JSONValue::object({{"occurredAt", "1970-01-01T00:00:01.001Z"}}), 1001.0},
      {"an exact millisecond far ahead", JSONValue::object({{"occurredAt", "3070-05-05T15:13:33.173Z"}}),
       34723437213173.0},
      {"digits past the millisecond", JSONValue::object({{"occurredAt", "2026-03-05T09:41:07.1239Z"}}), 1772703667123.0},
      {"with an offset", JSONValue::object({{"occurredAt", "2026-03-05T10:41:07+01:00"}}), 1772703667000.0},
      {"a number", JSONValue::object({{"occurredAt", 1772703600000.0}}), 1772703600000.0},
      {"rounded down", JSONValue::object({{"occurredAt", 1772703600000.9}}), 1772703600000.0},
      {"the last millisecond", JSONValue::object({{"occurredAt", 253402300799999.0}}), 253402300799999.0},
      {"the last text", JSONValue::object({{"occurredAt", "9999-12-31T23:59:59.999Z"}}), 253402300799999.0},
      {"zero", JSONValue::object({{"occurredAt", 0}}), 0},
      {"unreadable text", JSONValue::object({{"occurredAt", "yesterday"}}), now},
      {"missing", JSONValue::object({{"cwd", "/src"}}), now},
      {"another type", JSONValue::object({{"occurredAt", true}}), now},
      {"not an object", JSONValue::array({1, 2}), now},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentHookTexts::eventTimestamp(c.event, now), c.expected) << c.name;
  }

  const JSONValue impossible[] = {
      JSONValue::object({{"occurredAt", -1}}),
      JSONValue::object({{"occurredAt", 253402300800000.0}}),
      JSONValue::object({{"occurredAt", std::numeric_limits<double>::infinity()}}),
      JSONValue::object({{"occurredAt", std::numeric_limits<double>::quiet_NaN()}}),
      JSONValue::object({{"occurredAt", "1969-12-31T23:59:59Z"}}),
  };
  for (const auto& event : impossible) {
    try {
      AgentHookTexts::eventTimestamp(event, now);
      ADD_FAILURE() << "accepted an impossible time";
    } catch (const kw::NativeError& error) {
      EXPECT_EQ(error.message(), "invalid_hook_time");
      EXPECT_FALSE(error.code());
    }
  }
}

}  // namespace
