#include "support/localization/TextTemplate.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Parts = std::optional<std::vector<std::string>>;

// Characters that mean something in a pattern stand for themselves in a
// key: they neither match other characters nor change how the text splits.
TEST(TextTemplate, KeyCharactersAreLiteral) {
  struct Case {
    const char* key;
    const char* text;
    Parts parts;
  } cases[] = {
      {"Version %@ (%@)", "Version 1.2 (34)", std::vector<std::string>{"1.2", "34"}},
      {"Version %@ (%@)", "Version 1.2 34", std::nullopt},
      // A "." that matched any character would split this text at "aXb".
      {"%@ a.b %@", "1 aXb 2 a.b 3", std::vector<std::string>{"1 aXb 2", "3"}},
      {"%@.txt", "notes-txt", std::nullopt},
      // A "?" that made the "y" optional would miss the key's own text.
      {"Ready? %@", "Ready? now", std::vector<std::string>{"now"}},
      {"Ready? %@", "Read now", std::nullopt},
      {"[%@]* + {%@} | $%@^ \\d", "[a]* + {b} | $c^ \\d", std::vector<std::string>{"a", "b", "c"}},
      {"[%@]* + {%@} | $%@^ \\d", "a + b | c 7", std::nullopt},
      // A part never spans a line break.
      {"%@ 分钟", "3\n4 分钟", std::nullopt},
      {"%@ 分钟", "45 分钟", std::vector<std::string>{"45"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " / " + c.text);
    std::optional<TextTemplate> made = TextTemplate::make(c.key);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parts(c.text), c.parts);
  }
  EXPECT_FALSE(TextTemplate::make("no placeholder"));
}

}  // namespace
}  // namespace kw
