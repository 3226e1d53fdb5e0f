#include "backend/clientrules/ClientRulesC.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string take(char* text) {
  EXPECT_NE(text, nullptr) << client_rules_last_fault();
  std::string s = text ? text : "";
  client_rules_release(text);
  return s;
}

TEST(ClientRulesEntryPoints, EmptyAndNullInputsGiveTheErrorReply) {
  const std::string error = R"({"error":"invalid_input"})";
  EXPECT_EQ(error.size(), 25u);
  for (const char* in : {"", "null", " ", "{}"}) {
    EXPECT_EQ(take(chat_step(in)), error) << in;
    EXPECT_EQ(take(text_rules(in)), error) << in;
  }
  EXPECT_EQ(take(chat_step(nullptr)), error);
  EXPECT_EQ(take(text_rules(nullptr)), error);
}

TEST(ClientRulesEntryPoints, CallsFromSeveralThreadsAgree) {
  const char* in = R"({"rule":"speak","text":"**Hi** <aside>x</aside>there!\n\nok"})";
  const std::string expected = take(text_rules(in));
  EXPECT_EQ(expected, R"({"text":"Hi there! ok"})");
  std::vector<std::thread> threads;
  std::vector<int> same(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) same[t] += take(text_rules(in)) == expected;
    });
  for (auto& th : threads) th.join();
  for (int n : same) EXPECT_EQ(n, 200);
}

}  // namespace
