#include "features/sensing/NativeBundledOCRText.h"

#include <gtest/gtest.h>

#include "support/base/NativeError.h"
#include "support/json/JSON.h"

namespace {

std::string block(const std::string& text, double x, double y, double width, double height) {
  const auto n = [](double v) { return std::to_string(v); };
  return R"({"text":")" + text + R"(","confidence":0.9,"points":[[)" + n(x) + "," + n(y) + "],[" + n(x + width) + "," +
         n(y) + "],[" + n(x + width) + "," + n(y + height) + "],[" + n(x) + "," + n(y + height) + "]]}";
}

std::string answer(const std::vector<std::string>& blocks) {
  std::string list;
  for (const std::string& b : blocks) list += (list.empty() ? "" : ",") + b;
  return R"({"blocks":[)" + list + "]}";
}

std::string read(const std::string& json) { return NativeBundledOCRText::read(kw::parseJSON(json)); }

TEST(NativeBundledOCRText, RejectsAnswersThatBreakTheFormat) {
  const std::string good = block("a", 0, 0, 10, 10);
  const std::string rejected[] = {
      R"({"blocks":[],"error":"x"})",
      R"({"error":false,"blocks":[]})",
      R"({"error":null})",
      R"([])",
      R"({"blocks":[{"text":"a","confidence":1,"points":[[0,0],[1,0],[1,1]]}]})",
      R"({"blocks":[{"text":"a","confidence":1,"points":[[0,0,0],[1,0],[1,1],[0,1]]}]})",
      R"({"blocks":[{"text":"a","confidence":"0.5","points":[[0,0],[1,0],[1,1],[0,1]]}]})",
      R"({"blocks":[{"text":1,"confidence":1,"points":[[0,0],[1,0],[1,1],[0,1]]}]})",
      "{\"blocks\":[" + good + ",{}]}",
  };
  for (const std::string& json : rejected) {
    EXPECT_THROW(
        {
          try {
            read(json);
          } catch (const kw::NativeError& e) {
            EXPECT_EQ(e.message(), "invalid_bundled_ocr_response");
            throw;
          }
        },
        kw::NativeError)
        << json;
  }
  EXPECT_EQ(read(R"({"blocks":[]})"), "");
  EXPECT_EQ(read(R"({"blocks":[],"error":null})"), "");
  std::vector<std::string> many(4097, good);
  EXPECT_THROW(read(answer(many)), kw::NativeError);
}

TEST(NativeBundledOCRText, ReadingOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    std::string text;
  };
  const Case cases[] = {
      {"three blocks stay as given",
       {block("R1", 600, 0, 300, 20), block("L1", 0, 0, 300, 20), block("L2", 0, 30, 300, 20)},
       "R1\nL1\nL2"},
      {"two columns of lines: left first",
       {block("L1", 0, 0, 300, 20), block("R1", 600, 0, 300, 20), block("L2", 0, 30, 300, 20),
        block("R2", 600, 30, 300, 20)},
       "L1\nL2\nR1\nR2"},
      {"narrow items on the right keep the helper's order",
       {block("L1", 0, 0, 300, 20), block("R1", 600, 0, 40, 20), block("L2", 0, 30, 300, 20),
        block("R2", 600, 30, 40, 20)},
       "L1\nR1\nL2\nR2"},
      {"one block far right forms no column",
       {block("R", 900, 0, 300, 20), block("L1", 0, 0, 300, 20), block("L2", 0, 30, 300, 20),
        block("L3", 0, 60, 300, 20)},
       "R\nL1\nL2\nL3"},
      {"a gap below the threshold is no split",
       {block("L1", 0, 0, 300, 20), block("R1", 360, 0, 300, 20), block("L2", 0, 30, 300, 20),
        block("R2", 360, 30, 300, 20)},
       "L1\nR1\nL2\nR2"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(answer(c.blocks)), c.text) << c.name;
}

}  // namespace
