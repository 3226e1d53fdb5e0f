#include "app/firstrun/NativeAboutQuestions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text/Text.h"

namespace kw {
namespace {

TEST(NativeAboutQuestionsTest, CleaningDropsControlFormatAndSeparatorsAndCutsAtACharacter) {
  const std::string seventyNine(79, 'a');
  struct Case {
    const char* name;
    std::string typed;
    std::string cleaned;
  };
  const std::vector<Case> cases = {
      {"line feed", "写\n代码", "写代码"},
      {"tab", "a\tb", "ab"},
      {"carriage return and DEL",
       "a\r\x7f"
       "b",
       "ab"},
      {"line and paragraph separators", "a\u2028b\u2029c", "abc"},
      {"zero-width joiner splits an emoji", "\U0001F468\u200D\U0001F4BB", "\U0001F468\U0001F4BB"},
      {"right-to-left mark", "a\u200Fb", "ab"},
      {"spaces stay", " 小 明 ", " 小 明 "},
      {"80 units unchanged", std::string(80, 'x'), std::string(80, 'x')},
      {"the 81st dropped", std::string(81, 'x'), std::string(80, 'x')},
      {"an emoji ending at 81 goes whole", seventyNine + "\U0001F600", seventyNine},
      {"an emoji ending at 80 stays", std::string(78, 'a') + "\U0001F600", std::string(78, 'a') + "\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NativeAddressPresentation::sanitized(c.typed), c.cleaned);
    EXPECT_EQ(NativeOccupationPresentation::sanitizedOther(c.typed), c.cleaned);
  }
  EXPECT_EQ(text::utf16Length(NativeAddressPresentation::sanitized(seventyNine + "\U0001F600")), 79u);
}

TEST(NativeAboutQuestionsTest, LiveCleaningWritesBackOnlyWhatChanged) {
  EXPECT_EQ(nativeLiveClean("小明", 80), std::nullopt);
  EXPECT_EQ(nativeLiveClean("小\n明", 80), "小明");
  // The write-back is itself clean, so the watcher stops there.
  EXPECT_EQ(nativeLiveClean(*nativeLiveClean("小\n明", 80), 80), std::nullopt);
}

TEST(NativeAboutQuestionsTest, FlowWrapsRowsEightApart) {
  using Size = NativeOccupationFlow::Size;
  using Frame = NativeOccupationFlow::Frame;
  const NativeOccupationFlow flow{8};
  const std::vector<Size> chips = {{60, 28}, {50, 30}, {70, 28}, {200, 28}, {40, 28}};
  struct Case {
    const char* name;
    std::optional<double> width;
    std::vector<Frame> frames;
    Size size;
  };
  const std::vector<Case> cases = {
      {"unbounded: one row",
       std::nullopt,
       {{0, 0, 60, 28}, {68, 0, 50, 30}, {126, 0, 70, 28}, {204, 0, 200, 28}, {412, 0, 40, 28}},
       {452, 30}},
      {"narrow: one chip a row; a chip wider than the row stands alone",
       100,
       {{0, 0, 60, 28}, {0, 36, 50, 30}, {0, 74, 70, 28}, {0, 110, 200, 28}, {0, 146, 40, 28}},
       {200, 174}},
      {"exact fit stays on the row; the taller chip sets the row's height",
       118,
       {{0, 0, 60, 28}, {68, 0, 50, 30}, {0, 38, 70, 28}, {0, 74, 200, 28}, {0, 110, 40, 28}},
       {200, 138}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NativeOccupationFlow::Layout layout = flow.layout(chips, c.width);
    EXPECT_EQ(layout.frames, c.frames);
    EXPECT_EQ(layout.size, c.size);
  }
  EXPECT_EQ(flow.layout({}, 100).size, (Size{0, 0}));
}

}  // namespace
}  // namespace kw
