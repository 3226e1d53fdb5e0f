// kelwick-client-rules chat_step|text_rules
// Reads one JSON text from standard input and writes the rules' answer to
// standard output, for trying the rules by hand. An input the rules refuse
// gets their error document on standard output as any caller would, why on
// standard error, and exit status 1.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "backend/clientrules/ClientRules.h"
#include "backend/clientrules/ErrorReply.h"
#include "support/base/ProcessEntry.h"
#include "support/json/JSON.h"
#include "tools/common/JSONErrorText.h"

int main(int argc, char** argv) {
  if (!kw::openClosedStandardStreams()) return 1;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: kelwick-client-rules chat_step|text_rules < input.json\n");
    return 0;
  }
  if (argc != 2 || (std::strcmp(argv[1], "chat_step") != 0 && std::strcmp(argv[1], "text_rules") != 0)) {
    if (argc >= 2) std::fprintf(stderr, "kelwick-client-rules: unknown entry point \"%s\"\n", argv[1]);
    std::fprintf(stderr, "usage: kelwick-client-rules chat_step|text_rules < input.json\n");
    return 2;
  }
  const std::string entry = argv[1];
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (std::cin.bad()) {
    std::fprintf(stderr, "kelwick-client-rules: cannot read standard input\n");
    return 1;
  }
  std::string answer;
  try {
    answer = entry == "chat_step" ? kw::clientrules::chatStep(input) : kw::clientrules::textRules(input);
  } catch (const kw::clientrules::ClientRulesFault& e) {
    std::fprintf(stderr, "kelwick-client-rules: %s\n", e.what());
    return 1;
  }
  std::cout << answer << '\n' << std::flush;
  if (!std::cout) {
    std::fprintf(stderr, "kelwick-client-rules: cannot write standard output\n");
    return 1;
  }
  if (answer != kw::clientrules::kErrorReply) return 0;
  // The rules tell only that the input is unusable; where a JSON text goes
  // wrong the reader can say.
  // Read as strictly as the rules read it (duplicate keys refused, 127
  // levels; a receipt's free values may repeat keys).
  kw::JSONReadOptions strict = kw::JSONReadOptions::strict(127);
  if (entry == "chat_step") strict.lastKeyWinsUnder = {"result", "error"};
  try {
    kw::parseJSON(input, strict);
    std::fprintf(stderr,
                 "kelwick-client-rules: standard input: not a %s input (a member is missing, unknown, or holds a "
                 "value the rules do not take)\n",
                 entry.c_str());
  } catch (const kw::JSONError& error) {
    std::fprintf(stderr, "kelwick-client-rules: %s\n",
                 kw::tools::jsonErrorText("standard input", input, error).c_str());
  }
  return 1;
}
