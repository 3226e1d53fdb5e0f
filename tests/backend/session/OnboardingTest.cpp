#include <functional>

#include "support/json/JSON.h"
#include "tests/backend/session/JournaledSessionTesting.h"

namespace kw::testing {
namespace {

using Object = JSONValue::Object;

JSONValue baseView() {
  return JSONValue::object({{"generation", "gen_1"},
                            {"revision", 3},
                            {"completedAt", nullptr},
                            {"recordingChoice", nullptr},
                            {"chapter", nullptr},
                            {"probeOkAt", nullptr},
                            {"samplerReadyAt", nullptr},
                            {"backendCheck", nullptr},
                            {"welcome", nullptr},
                            {"backendHealth", nullptr}});
}

JSONValue check() {
  return JSONValue::object({{"operationId", "op-1"},
                            {"generation", "gen_1"},
                            {"configRevision", "cfg-1"},
                            {"status", "running"},
                            {"startedAt", 1},
                            {"healthId", nullptr}});
}

JSONValue changed(JSONValue value, const std::function<void(Object&)>& change) {
  change(*value.mutableObject());
  return value;
}

JSONValue viewWith(const std::function<void(Object&)>& change) { return changed(baseView(), change); }

std::string readOutcome(const JSONValue& value) {
  try {
    OnboardingView::read(value);
    return "ok";
  } catch (const BackendFailure& failure) {
    return failure.code() + (failure.outcomeUnknown() ? " unknown" : " known");
  } catch (const JSONRecordError&) {
    return "json reader";
  }
}

TEST(OnboardingViewReader, MemberSetsReaderFailuresAndRulesAreToldApart) {
  const std::string welcome500(500, 'w');
  struct Case {
    const char* name;
    JSONValue view;
    const char* expected;
  };
  const Case cases[] = {
      {"all optional members null", baseView(), "ok"},
      {"no welcome member", viewWith([](Object& v) { v.erase("welcome"); }), "invalid_chat_wire known"},
      {"an eleventh member", viewWith([](Object& v) { v["extra"] = 1; }), "invalid_chat_wire known"},
      {"nested check with an extra member",
       viewWith([](Object& v) { v["backendCheck"] = changed(check(), [](Object& c) { c["x"] = 1; }); }),
       "invalid_chat_wire known"},
      {"largest revision", viewWith([](Object& v) { v["revision"] = JSONValue(std::int64_t{9007199254740991}); }),
       "ok"},
      {"revision 2^53", viewWith([](Object& v) { v["revision"] = JSONValue(std::int64_t{9007199254740992}); }),
       "invalid_onboarding_view known"},
      {"revision -1", viewWith([](Object& v) { v["revision"] = -1; }), "invalid_onboarding_view known"},
      {"revision 1.5", viewWith([](Object& v) { v["revision"] = 1.5; }), "json reader"},
      {"revision as text", viewWith([](Object& v) { v["revision"] = "3"; }), "json reader"},
      {"completedAt 0", viewWith([](Object& v) { v["completedAt"] = 0; }), "ok"},
      {"probeOkAt -5", viewWith([](Object& v) { v["probeOkAt"] = -5; }), "invalid_onboarding_view known"},
      {"chapter movein", viewWith([](Object& v) { v["chapter"] = "movein"; }), "ok"},
      {"chapter moveIn", viewWith([](Object& v) { v["chapter"] = "moveIn"; }), "json reader"},
      {"check of another letter case",
       viewWith([](Object& v) { v["backendCheck"] = changed(check(), [](Object& c) { c["generation"] = "GEN_1"; }); }),
       "invalid_onboarding_view known"},
      {"check with an empty health id",
       viewWith([](Object& v) { v["backendCheck"] = changed(check(), [](Object& c) { c["healthId"] = ""; }); }),
       "invalid_onboarding_view known"},
      {"operation id with a colon",
       viewWith([](Object& v) { v["backendCheck"] = changed(check(), [](Object& c) { c["operationId"] = "a:b"; }); }),
       "invalid_onboarding_view known"},
      {"welcome of 500 units, the last one outside the BMP", viewWith([&](Object& v) {
         v["welcome"] = JSONValue::object({{"id", "w1"},
                                           {"text", std::string(498, 'w') + "\xF0\x9F\x98\x80"},
                                           {"acknowledgedAt", nullptr},
                                           {"deliveryAllowed", true}});
       }),
       "ok"},
      {"welcome of 501 units", viewWith([&](Object& v) {
         v["welcome"] = JSONValue::object(
             {{"id", "w1"}, {"text", welcome500 + "w"}, {"acknowledgedAt", nullptr}, {"deliveryAllowed", true}});
       }),
       "invalid_onboarding_view known"},
      {"welcome of one space", viewWith([](Object& v) {
         v["welcome"] =
             JSONValue::object({{"id", "w1"}, {"text", " "}, {"acknowledgedAt", nullptr}, {"deliveryAllowed", false}});
       }),
       "ok"},
      {"empty welcome text", viewWith([](Object& v) {
         v["welcome"] =
             JSONValue::object({{"id", "w1"}, {"text", ""}, {"acknowledgedAt", nullptr}, {"deliveryAllowed", false}});
       }),
       "invalid_onboarding_view known"},
      {"health that expires before it was checked", viewWith([](Object& v) {
         v["backendHealth"] =
             JSONValue::object({{"id", "h1"}, {"configRevision", "cfg"}, {"checkedAt", 10}, {"expiresAt", 5}});
       }),
       "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(readOutcome(c.view), c.expected) << c.name;
}

class OnboardingCommands : public JournaledSessionTest {};

TEST_F(OnboardingCommands, EachActionSendsItsBody) {
  using Action = OnboardingAction;
  struct Case {
    Action action;
    JSONValue members;  // besides the four common ones
  };
  const Case cases[] = {
      {Action{OnboardingView::Chapter::movein}, JSONValue::object({{"action", "chapter"}, {"chapter", "movein"}})},
      {Action{Action::DeviceCheck{true, false, true, false}}, JSONValue::object({{"action", "device-check"},
                                                                                 {"capture", true},
                                                                                 {"ocr", false},
                                                                                 {"redaction", true},
                                                                                 {"samplerScheduled", false}})},
      {Action{OnboardingView::RecordingChoice::paused},
       JSONValue::object({{"action", "prepare"}, {"recordingChoice", "paused"}})},
      {Action{Action::AcknowledgeWelcome{std::string(128, 'w')}},
       JSONValue::object({{"action", "ack-welcome"}, {"welcomeId", std::string(128, 'w')}})},
      {Action{Action::Complete{"w1"}}, JSONValue::object({{"action", "complete"}, {"welcomeId", "w1"}})},
  };
  for (const Case& c : cases) {
    backend.clearRequests();
    answer("v1/onboarding", baseView());
    EXPECT_EQ(outcome(session->onboardingCommand(c.action, 0, "op-1")), "ok");
    auto posts = sent("v1/onboarding", "POST");
    ASSERT_EQ(posts.size(), 1u);
    JSONValue expected = changed(c.members, [](Object& body) {
      body["generation"] = "gen_1";
      body["operationId"] = "op-1";
      body["expectedRevision"] = 0;
    });
    EXPECT_EQ(body(posts[0]), expected) << writeJSON(expected);
  }
}

TEST_F(OnboardingCommands, RefusedArgumentsSendNothingAndAnUnreadableAnswerIsOfUnknownOutcome) {
  using Action = OnboardingAction;
  const Action chapter{OnboardingView::Chapter::trust};
  EXPECT_EQ(outcome(session->onboardingCommand(Action{Action::BackendCheck{}}, 0, "op-1")),
            "onboarding_journal_required known");
  EXPECT_EQ(outcome(session->onboardingCommand(chapter, -1, "op-1")), "invalid_onboarding_command known");
  EXPECT_EQ(outcome(session->onboardingCommand(chapter, 9007199254740992, "op-1")), "invalid_onboarding_command known");
  EXPECT_EQ(outcome(session->onboardingCommand(chapter, 0, "op.1")), "invalid_onboarding_command known");
  EXPECT_EQ(outcome(session->onboardingCommand(Action{Action::AcknowledgeWelcome{""}}, 0, "op-1")),
            "invalid_welcome_id known");
  EXPECT_EQ(outcome(session->onboardingCommand(Action{Action::Complete{"a b"}}, 0, "op-1")),
            "invalid_welcome_id known");
  EXPECT_TRUE(backend.requests().empty());

  // The command was sent: whatever fails in reading its answer leaves the
  // outcome unknown, a wrong member set included.
  for (const JSONValue& reply :
       {viewWith([](Object& v) { v["extra"] = 1; }), viewWith([](Object& v) { v["revision"] = 1.5; }),
        viewWith([](Object& v) { v["revision"] = -1; })}) {
    answer("v1/onboarding", reply);
    EXPECT_EQ(outcome(session->onboardingCommand(chapter, 0, "op-1")), "invalid_onboarding_view unknown");
  }
  // A read passes the reader's own failures on.
  answer("v1/onboarding", viewWith([](Object& v) { v["extra"] = 1; }));
  EXPECT_EQ(outcome(session->onboarding()), "invalid_chat_wire known");
}

TEST_F(OnboardingCommands, WelcomeRecordsNeedTheJournalAndAreKeptPerBinding) {
  EXPECT_EQ(outcome(bare->welcomeWasDisplayed("w1")), "onboarding_journal_required known");
  EXPECT_EQ(outcome(bare->recordWelcomeDisplayed("w1")), "onboarding_journal_required known");
  EXPECT_FALSE(run(session->welcomeWasDisplayed("w1")));
  run(session->recordWelcomeDisplayed("w1"));
  EXPECT_TRUE(run(session->welcomeWasDisplayed("w1")));
  BackendBinding other = binding();
  other.generation = "gen_2";
  auto otherClient =
      BackendClient::make(other, backend.account().tokens.front(), nullptr, configuration, "en", nullptr);
  NativeBackendSession otherSession(otherClient, {}, vault, nullptr);
  EXPECT_FALSE(run(otherSession.welcomeWasDisplayed("w1")));
}

class ConsentAndQuestions : public JournaledSessionTest {};

TEST_F(ConsentAndQuestions, ConsentReadsAndUpdates) {
  struct Case {
    const char* name;
    JSONValue answer;
    const char* read;    // as the GET's answer
    const char* update;  // as the POST's answer
  };
  const Case cases[] = {
      {"revision 0, not enabled", JSONValue::object({{"revision", 0}, {"enabled", false}}), "ok", "ok"},
      {"revision 2^53", JSONValue::object({{"revision", JSONValue(std::int64_t{9007199254740992})}, {"enabled", true}}),
       "invalid_model_consent known", "invalid_model_consent unknown"},
      {"an extra member", JSONValue::object({{"revision", 0}, {"enabled", true}, {"x", 1}}), "invalid_chat_wire known",
       "invalid_model_consent unknown"},
      {"no enabled", JSONValue::object({{"revision", 0}}), "invalid_chat_wire known", "invalid_model_consent unknown"},
      {"enabled as text", JSONValue::object({{"revision", 0}, {"enabled", "yes"}}), "json reader",
       "invalid_model_consent unknown"},
  };
  for (const Case& c : cases) {
    answer("v1/privacy/model-sharing", c.answer);
    EXPECT_EQ(outcome(session->modelSharingConsent()), c.read) << c.name;
    answer("v1/privacy/model-sharing", c.answer);
    EXPECT_EQ(outcome(session->updateModelSharingConsent(true, 4, "OP-1")), c.update) << c.name;
  }
  auto posts = sent("v1/privacy/model-sharing", "POST");
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(body(posts[0]),
            JSONValue::object(
                {{"generation", "gen_1"}, {"operationId", "OP-1"}, {"expectedRevision", 4}, {"enabled", true}}));
  backend.clearRequests();
  EXPECT_EQ(outcome(session->updateModelSharingConsent(true, -1, "op")), "invalid_model_consent known");
  EXPECT_EQ(outcome(session->updateModelSharingConsent(true, 0, "op.1")), "invalid_model_consent known");
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ConsentAndQuestions, QuestionViewsAreReadStrictly) {
  auto occupation = [](JSONValue categories, const char* status = "answered") {
    return JSONValue::object({{"status", status}, {"categories", std::move(categories)}});
  };
  struct Case {
    const char* name;
    JSONValue answer;
    const char* expected;
  };
  const Case occupations[] = {
      {"skipped with no categories", occupation(JSONValue::array({}), "skipped"), "ok"},
      {"nine categories",
       occupation(JSONValue::array(
           {"study", "art_design", "video_content", "writing", "coding", "work", "play", "other", "study"})),
       "invalid_onboarding_occupation known"},
      {"coding twice", occupation(JSONValue::array({"coding", "coding"})), "invalid_onboarding_occupation known"},
      {"an unknown key", occupation(JSONValue::array({"gardening"})), "invalid_onboarding_occupation known"},
      {"an unknown status", occupation(JSONValue::array({}), "maybe"), "json reader"},
      {"no categories member", JSONValue::object({{"status", "answered"}}), "invalid_chat_wire known"},
  };
  for (const Case& c : occupations) {
    answer("v1/onboarding/occupation", c.answer);
    EXPECT_EQ(outcome(session->onboardingOccupation()), c.expected) << c.name;
  }
  const Case addresses[] = {
      {"answered", JSONValue::object({{"status", "answered"}}), "ok"},
      {"skipped", JSONValue::object({{"status", "skipped"}}), "json reader"},
      {"an extra member", JSONValue::object({{"status", "answered"}, {"value", "x"}}), "invalid_chat_wire known"},
  };
  for (const Case& c : addresses) {
    answer("v1/onboarding/address", c.answer);
    EXPECT_EQ(outcome(session->onboardingAddress()), c.expected) << c.name;
  }
  // Another generation never reaches the reader.
  fake::FakeAnswer wrong = fake::FakeAnswer::domain(JSONValue::object({{"status", "answered"}}));
  wrong.generation = fake::FakeAnswer::Generation::wrong;
  backend.script("v1/onboarding/address", wrong);
  EXPECT_EQ(outcome(session->onboardingAddress()), "invalid_domain_response known");
}

TEST_F(ConsentAndQuestions, AnswersSendTheirBodiesOrNothing) {
  using Categories = std::optional<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::string source;
    std::string language;
    Categories categories;
    std::optional<std::string> other;
    JSONValue sentAnswer;  // JSON null for a refusal is told by `refused`
    bool refused;
  };
  const Case cases[] = {
      {"skipped, other ignored", "onboarding", "en-US", std::nullopt, "x", JSONValue(), false},
      {"two keys with other", "migration", "ja-JP", Categories({{"art_design", "other"}}), "knitting",
       JSONValue::object({{"categories", JSONValue::array({"art_design", "other"})}, {"other", "knitting"}}), false},
      {"other text without the key", "onboarding", "zh-CN", Categories({{"art_design"}}), "knitting",
       JSONValue::object({{"categories", JSONValue::array({"art_design"})}}), false},
      {"the key with an empty text", "onboarding", "zh-CN", Categories({{"other"}}), "",
       JSONValue::object({{"categories", JSONValue::array({"other"})}}), false},
      {"no categories chosen", "onboarding", "en-US", Categories(std::vector<std::string>{}), std::nullopt, JSONValue(),
       true},
      {"an unknown key", "onboarding", "en-US", Categories({{"gardening"}}), std::nullopt, JSONValue(), true},
      {"another source", "settings", "en-US", std::nullopt, std::nullopt, JSONValue(), true},
      {"another language", "onboarding", "de-DE", std::nullopt, std::nullopt, JSONValue(), true},
  };
  for (const Case& c : cases) {
    backend.clearRequests();
    if (!c.refused) {
      answer("v1/onboarding/occupation",
             JSONValue::object({{"status", "answered"}, {"categories", JSONValue::array({})}}));
    }
    std::string result = outcome(session->answerOnboardingOccupation(c.source, c.language, c.categories, c.other));
    auto posts = sent("v1/onboarding/occupation", "POST");
    if (c.refused) {
      EXPECT_EQ(result, "invalid_onboarding_occupation known") << c.name;
      EXPECT_TRUE(posts.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(result, "ok") << c.name;
    ASSERT_EQ(posts.size(), 1u) << c.name;
    EXPECT_EQ(body(posts[0]),
              JSONValue::object(
                  {{"generation", "gen_1"}, {"source", c.source}, {"language", c.language}, {"answer", c.sentAnswer}}))
        << c.name;
  }
  answer("v1/onboarding/occupation", JSONValue::object({{"status", "answered"}}));
  EXPECT_EQ(outcome(session->answerOnboardingOccupation("onboarding", "en-US", std::nullopt, std::nullopt)),
            "invalid_onboarding_occupation unknown");

  backend.clearRequests();
  EXPECT_EQ(outcome(session->answerOnboardingAddress("fr-FR", "x")), "invalid_onboarding_address known");
  EXPECT_TRUE(backend.requests().empty());
  const std::string value(500, 'v');
  answer("v1/onboarding/address", JSONValue::object({{"status", "answered"}}));
  EXPECT_EQ(outcome(session->answerOnboardingAddress("en-US", value)), "ok");
  ASSERT_EQ(sent("v1/onboarding/address").size(), 1u);
  EXPECT_EQ(
      body(sent("v1/onboarding/address")[0]),
      JSONValue::object({{"generation", "gen_1"}, {"source", "onboarding"}, {"language", "en-US"}, {"value", value}}));
  answer("v1/onboarding/address", JSONValue::object({{"status", "skipped"}}));
  EXPECT_EQ(outcome(session->answerOnboardingAddress("en-US", value)), "invalid_onboarding_address unknown");
}

}  // namespace
}  // namespace kw::testing
