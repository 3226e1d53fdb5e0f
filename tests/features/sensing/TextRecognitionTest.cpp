#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "features/sensing/NativeOCRJob.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"

namespace {

struct Rendered {
  std::string png;
  int width = 0, height = 0;
};

// Lines of text drawn in a system font by the tests' renderer.
Rendered render(const std::filesystem::path& folder, const std::string& family, int pixels, const char* style,
                const std::vector<std::string>& lines) {
  const std::filesystem::path file = folder / "text.png";
  std::vector<std::string> arguments{KW_TEXT_IMAGE, file.string(), family, std::to_string(pixels), style};
  arguments.insert(arguments.end(), lines.begin(), lines.end());
  kwtest::ProgramRun run(arguments);
  if (run.wait(60000) != 0) throw std::runtime_error("the text was not rendered");
  std::ifstream in(file, std::ios::binary);
  Rendered out{std::string(std::istreambuf_iterator<char>(in), {})};
  // The PNG header's width and height, big-endian after the signature.
  const auto word = [&](std::size_t at) {
    return (static_cast<unsigned char>(out.png[at]) << 24) | (static_cast<unsigned char>(out.png[at + 1]) << 16) |
           (static_cast<unsigned char>(out.png[at + 2]) << 8) | static_cast<unsigned char>(out.png[at + 3]);
  };
  out.width = word(16), out.height = word(20);
  return out;
}

std::string withoutSpaces(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  return text;
}

// The staged helper, under the guardian beside it, reads what a screen
// shows in the program's language: English alone, Chinese with English
// under zh-CN; small text as well as ordinary text, with the lines' boxes
// in the image's own pixels.
TEST(TextRecognitionHelper, ReadsRenderedText) {
  struct Case {
    const char* name;
    const char* family;
    int pixels;
    const char* style;
    std::vector<std::string> languages;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"English", "DejaVu Sans", 15, "smooth", {"eng"},
       {"The quick brown fox jumps over the lazy dog", "Please review the budget before Friday"}},
      {"small English", "DejaVu Sans", 9, "sharp", {"eng"},
       {"The quick brown fox jumps over the lazy dog", "Please review the budget before Friday"}},
      {"Chinese under zh-CN", "Noto Sans CJK SC", 22, "smooth", {"eng", "chi_sim"},
       {"今天天气很好", "我们明天去北京开会"}},
  };
  const std::filesystem::path runtime = KW_RUNTIME_DIR;
  for (const Case& c : cases) {
    kw::testing::TemporaryFolder folder;
    const Rendered image = render(folder.path(), c.family, c.pixels, c.style, c.lines);
    std::vector<std::string> arguments{KW_TESSDATA_DIR};
    arguments.insert(arguments.end(), c.languages.begin(), c.languages.end());
    NativeTesseractJob job(image.png,
                           kw::NativeHelperCommand{runtime / "bin" / "kelwick-ocr-helper", arguments,
                                                   {{"OMP_THREAD_LIMIT", "1"}}},
                           runtime / "bin" / "kelwick-engine-guardian", folder.path());
    job.perform();
    auto outcome = job.result()->storedOutcome();
    if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
    const kw::JSONValue& answer = std::get<0>(outcome);
    // Tesseract may put spaces between Chinese characters.
    const std::string text = withoutSpaces(answer.text("fullText", ""));
    for (const std::string& line : c.lines) {
      EXPECT_NE(text.find(withoutSpaces(line)), std::string::npos) << c.name << ": " << answer.text("fullText", "");
    }
    const auto& blocks = answer.dictionary().at("blocks").values();
    EXPECT_EQ(blocks.size(), c.lines.size()) << c.name;
    for (const kw::JSONValue& block : blocks) {
      const auto& box = block.dictionary().at("bbox");
      EXPECT_GE(box.number("x", -1), 0) << c.name;
      EXPECT_GE(box.number("y", -1), 0) << c.name;
      EXPECT_LE(box.number("x", 0) + box.number("width", 0), image.width) << c.name;
      EXPECT_LE(box.number("y", 0) + box.number("height", 0), image.height) << c.name;
      // A line is as wide as most of the text, not twice it.
      EXPECT_GT(box.number("width", 0), image.width / 3) << c.name;
    }
  }
}

}  // namespace
