// kelwick-client-rules chat_step|text_rules
// Reads one JSON text from standard input and writes the rules' answer to
// standard output, for trying the rules by hand.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "backend/clientrules/ClientRules.h"
#include "support/base/ProcessEntry.h"

int main(int argc, char** argv) {
  if (!kw::openClosedStandardStreams()) return 1;
  if (argc != 2 || (std::strcmp(argv[1], "chat_step") != 0 && std::strcmp(argv[1], "text_rules") != 0)) {
    std::fprintf(stderr, "usage: kelwick-client-rules chat_step|text_rules < input.json\n");
    return 2;
  }
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  try {
    bool chat = std::strcmp(argv[1], "chat_step") == 0;
    std::string answer = chat ? kw::clientrules::chatStep(input) : kw::clientrules::textRules(input);
    std::cout << answer << '\n';
  } catch (const kw::clientrules::ClientRulesFault& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
