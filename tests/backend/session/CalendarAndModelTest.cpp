#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "backend/session/BackendModelConfiguration.h"
#include "support/log/NativeRuntimeLog.h"
#include "tests/backend/failure/BackendFailureTesting.h"
#include "tests/backend/session/SessionFixture.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {
namespace {

CalendarSnapshotEvent event(std::string title = "Standup", double start = 0, double end = 1,
                            std::string key = std::string(64, 'a')) {
  return CalendarSnapshotEvent{std::move(key), std::move(title), start, end, false, true};
}

class CalendarTest : public ClientSessionTest {};

TEST_F(CalendarTest, SnapshotsAreCheckedWholeBeforeSending) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::string accents;  // 60 characters of two scalars each
  for (int i = 0; i < 60; ++i) accents += "e\u0301";
  struct Case {
    const char* name;
    CalendarSnapshotEvent event;
    bool sent;
  };
  const Case cases[] = {
      {"title of 120 scalars", event(std::string(120, 't')), true},
      {"title of 121 scalars", event(std::string(121, 't')), false},
      {"title counted in scalars", event(accents), true},
      {"title of 121 scalars in 61 characters", event(accents + "x"), false},
      {"empty title", event(""), false},
      {"upper-case key", event("t", 0, 1, std::string(63, 'a') + "A"), false},
      {"key of 63", event("t", 0, 1, std::string(63, 'a')), false},
      {"key of 65", event("t", 0, 1, std::string(65, 'a')), false},
      {"key with g", event("t", 0, 1, std::string(63, 'a') + "g"), false},
      {"start equal to end", event("t", 5, 5), false},
      {"start before 1970", event("t", -1, 5), false},
      {"NaN start", event("t", nan, 5), false},
      {"infinite end", event("t", 0, inf), false},
  };
  auto session = this->session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    expectOutcome(executor, session->replaceCalendarSnapshot({event(), c.event}),
                  c.sent ? Expected() : Expected("invalid_calendar_snapshot"));
    EXPECT_EQ(requestsTo("v1/user-schedule/eventkit").size(), c.sent ? 1u : 0u);
  }
}

TEST_F(CalendarTest, AtMostTwoThousandEventsEachUploadUnderANewId) {
  auto session = this->session();
  std::vector<CalendarSnapshotEvent> events(2000, event());
  run(session->replaceCalendarSnapshot(events));
  run(session->replaceCalendarSnapshot(events));
  auto posts = requestsTo("v1/user-schedule/eventkit");
  ASSERT_EQ(posts.size(), 2u);
  JSONValue first = parseJSON(posts[0].body);
  EXPECT_EQ(first.list("events").size(), 2000u);
  EXPECT_EQ(first.list("events")[0], event().json());
  EXPECT_EQ(memberNames(posts[0].body), (std::vector<std::string>{"events", "generation", "operationId"}));
  EXPECT_NE(first.text("operationId", ""), parseJSON(posts[1].body).text("operationId", ""));

  events.push_back(event());
  expectOutcome(executor, session->replaceCalendarSnapshot(events), Expected("invalid_calendar_snapshot"));
  EXPECT_EQ(requestsTo("v1/user-schedule/eventkit").size(), 2u);

  run(session->replaceCalendarSnapshot({}));
  EXPECT_EQ(*parseJSON(requestsTo("v1/user-schedule/eventkit").back().body).find("events"), JSONValue::array({}));
}

TEST_F(CalendarTest, TheReceiptMustCountWhatWasSent) {
  backend.script("v1/user-schedule/eventkit",
                 fake::FakeAnswer::domain(JSONValue::object({{"operationId", "whatever"}, {"count", 4}})));
  expectOutcome(executor, session()->replaceCalendarSnapshot(std::vector<CalendarSnapshotEvent>(4, event())),
                Expected("invalid_calendar_receipt", std::nullopt, true));
  // An answer with the right id but count 5 for 4 events.
  backend.setDefault("v1/user-schedule/eventkit", fake::FakeAnswer::domain(JSONValue::object({{"count", 5}})));
  expectOutcome(executor, session()->replaceCalendarSnapshot(std::vector<CalendarSnapshotEvent>(4, event())),
                Expected("invalid_calendar_receipt", std::nullopt, true));
}

JSONValue selection(const char* provider = "ollama", const char* model = "llama3.1",
                    const char* baseURL = "http://127.0.0.1:11434") {
  return JSONValue::object({{"provider", provider}, {"model", model}, {"baseURL", baseURL}});
}

JSONValue routing(std::function<void(JSONValue::Object&)> change = {}) {
  JSONValue::Object routes;
  for (std::string_view id : BackendModelConfiguration::routeIDs()) {
    JSONValue route = selection();
    route.mutableObject()->emplace("enabled", true);
    routes.emplace(std::string(id), route);
  }
  if (change) change(routes);
  return JSONValue(std::move(routes));
}

JSONValue change(std::function<void(JSONValue::Object&)> edit = {}) {
  JSONValue value = selection();
  value.mutableObject()->emplace("selectSource", true);
  if (edit) edit(*value.mutableObject());
  return value;
}

TEST(ModelConfiguration, ChangeRules) {
  struct Case {
    const char* name;
    JSONValue value;
    const char* expected;
  };
  auto url = [](const char* text) { return change([=](auto& c) { c["baseURL"] = text; }); };
  const Case cases[] = {
      {"ollama on loopback", change(), "ok"},
      {"upper-case scheme", url("HTTPS://api.example.com/v1"), "ok"},
      {"a query", url("https://api.example.com/v1?x=1"), "invalid_model_configuration"},
      {"an empty query", url("https://api.example.com/v1?"), "invalid_model_configuration"},
      {"a fragment", url("https://api.example.com/v1#top"), "invalid_model_configuration"},
      {"a user", url("https://me@api.example.com/v1"), "invalid_model_configuration"},
      {"a user and password", url("https://me:pw@api.example.com/v1"), "invalid_model_configuration"},
      {"no host", url("https:///v1"), "invalid_model_configuration"},
      {"another scheme", url("ftp://api.example.com"), "invalid_model_configuration"},
      {"not a URL", url("api.example.com"), "invalid_model_configuration"},
      {"URL of 2049 units", url(("https://a.example/" + std::string(2031, 'p')).c_str()),
       "invalid_model_configuration"},
      {"model with a leading space", change([](auto& c) { c["model"] = " gpt"; }), "invalid_model_configuration"},
      {"model with a trailing line break", change([](auto& c) { c["model"] = "gpt\n"; }),
       "invalid_model_configuration"},
      {"model of 256 units", change([](auto& c) { c["model"] = std::string(256, 'm'); }), "ok"},
      {"model of 257 units", change([](auto& c) { c["model"] = std::string(257, 'm'); }),
       "invalid_model_configuration"},
      {"unknown provider", change([](auto& c) { c["provider"] = "acme"; }), "invalid_model_configuration"},
      {"key of 8192 units", change([](auto& c) { c["apiKey"] = std::string(8192, 'k'); }), "ok"},
      {"key of 8193 units", change([](auto& c) { c["apiKey"] = std::string(8193, 'k'); }),
       "invalid_model_configuration"},
      {"key with a line feed", change([](auto& c) { c["apiKey"] = "sk-1\n"; }), "invalid_model_configuration"},
      {"empty key", change([](auto& c) { c["apiKey"] = ""; }), "ok"},
      {"no selectSource", change([](auto& c) { c.erase("selectSource"); }), "invalid_domain_response"},
      {"selectSource yes", change([](auto& c) { c["selectSource"] = "yes"; }), "invalid_model_configuration"},
      {"an extra member", change([](auto& c) { c["revision"] = 1; }), "invalid_domain_response"},
      {"full routing", change([](auto& c) { c["modelRouting"] = routing(); }), "ok"},
      {"routing without chat", change([](auto& c) { c["modelRouting"] = routing([](auto& r) { r.erase("chat"); }); }),
       "invalid_domain_response"},
      {"routing with an eighth id",
       change([](auto& c) { c["modelRouting"] = routing([](auto& r) { r["vision"] = r["chat"]; }); }),
       "invalid_domain_response"},
      {"route enabled 1", change([](auto& c) {
         c["modelRouting"] = routing([](auto& r) { r["chat"].mutableObject()->insert_or_assign("enabled", 1); });
       }),
       "invalid_model_configuration"},
      // A provider key only travels to a plain-HTTP server on this machine.
      {"key to plain http elsewhere", change([](auto& c) {
         c["baseURL"] = "http://llm.example.com/v1";
         c["apiKey"] = "sk-secret";
       }),
       "invalid_model_configuration"},
      {"key to localhost", change([](auto& c) {
         c["baseURL"] = "http://localhost:1234/v1";
         c["apiKey"] = "sk-secret";
       }),
       "ok"},
      {"key to ::1", change([](auto& c) {
         c["baseURL"] = "http://[::1]:1234/v1";
         c["apiKey"] = "sk-secret";
       }),
       "ok"},
      {"key to 127.0.0.2", change([](auto& c) {
         c["baseURL"] = "http://127.0.0.2/v1";
         c["apiKey"] = "sk-secret";
       }),
       "ok"},
      {"key to 127.example.com", change([](auto& c) {
         c["baseURL"] = "http://127.example.com/v1";
         c["apiKey"] = "sk-secret";
       }),
       "invalid_model_configuration"},
      {"no key to plain http elsewhere", change([](auto& c) { c["baseURL"] = "http://llm.example.com/v1"; }), "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureCodeOf([&] { BackendModelConfiguration::validateFields(c.value); }), c.expected) << c.name;
  }
}

JSONValue view(std::function<void(JSONValue::Object&)> edit = {}) {
  JSONValue configuration = selection();
  configuration.mutableObject()->emplace("modelRouting", routing());
  JSONValue::Object keys;
  for (std::string_view id : BackendModelConfiguration::providerIDs()) keys.emplace(std::string(id), false);
  JSONValue::Object value{{"generation", "gen_1"},
                          {"revision", 3},
                          {"editable", true},
                          {"credentialStorage", "backend"},
                          {"configuration", configuration},
                          {"hasProviderKeys", JSONValue(std::move(keys))}};
  if (edit) edit(value);
  return JSONValue(std::move(value));
}

TEST(ModelConfiguration, ViewRules) {
  struct Case {
    const char* name;
    JSONValue value;
    const char* expected;
  };
  const Case cases[] = {
      {"the view", view(), "ok"},
      {"keys elsewhere", view([](auto& v) { v["credentialStorage"] = "device"; }), "invalid_model_configuration"},
      {"a provider missing", view([](auto& v) { v["hasProviderKeys"].mutableObject()->erase("ollama"); }),
       "invalid_domain_response"},
      {"a provider key not a bool",
       view([](auto& v) { v["hasProviderKeys"].mutableObject()->insert_or_assign("openai", 1); }),
       "invalid_model_configuration"},
      {"selectSource in the configuration",
       view([](auto& v) { v["configuration"].mutableObject()->emplace("selectSource", true); }),
       "invalid_domain_response"},
      {"revision 2^53", view([](auto& v) { v["revision"] = JSONValue(std::int64_t{9007199254740992}); }),
       "invalid_model_configuration"},
      {"fractional revision", view([](auto& v) { v["revision"] = 1.5; }), "invalid_model_configuration"},
      {"bad generation", view([](auto& v) { v["generation"] = "g.1"; }), "invalid_model_configuration"},
      {"an extra member", view([](auto& v) { v["apiKey"] = "x"; }), "invalid_domain_response"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureCodeOf([&] { BackendModelConfiguration::validateView(c.value); }), c.expected) << c.name;
  }
}

class ModelConfigurationCalls : public ClientSessionTest {};

TEST_F(ModelConfigurationCalls, ReadSendsOnlyWhatItIsGiven) {
  auto session = this->session();
  run(session->modelConfiguration(std::nullopt));
  // The fake answers a read by operation id only for a change it applied.
  backend.withActivity([](fake::FakeActivityPlane& plane) { plane.modelOperations["op_read"] = 1; });
  run(session->modelConfiguration("op_read"));
  auto reads = requestsTo("v1/model/configuration");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].query, "generation=" + generation());
  EXPECT_EQ(reads[1].query, "generation=" + generation() + "&operationId=op_read");

  backend.clearRequests();
  expectOutcome(executor, session->modelConfiguration(std::string(129, 'o')), Expected("invalid_operation_id"));
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ModelConfigurationCalls, ChangesAreCheckedFirstAndTheirViewAfter) {
  auto session = this->session();
  JSONValue patch = change([](auto& c) { c["modelRouting"] = routing(); });
  JSONValue answer = run(session->configureModel(patch, 0, "op_1"));
  EXPECT_EQ(answer.find("revision")->number(), 1.0);
  auto posts = requestsTo("v1/model/configuration");
  ASSERT_EQ(posts.size(), 1u);
  JSONValue expected = patch;
  expected.mutableObject()->emplace("generation", generation());
  expected.mutableObject()->emplace("operationId", "op_1");
  expected.mutableObject()->emplace("expectedRevision", 0);
  EXPECT_EQ(parseJSON(posts[0].body), expected);

  backend.clearRequests();
  expectOutcome(executor, session->configureModel(change(), -1, "op"), Expected("invalid_model_configuration"));
  expectOutcome(executor, session->configureModel(change(), 1, "op.1"), Expected("invalid_model_configuration"));
  expectOutcome(executor, session->configureModel(change([](auto& c) { c.erase("selectSource"); }), -1, "op"),
                Expected("invalid_domain_response"));
  EXPECT_TRUE(backend.requests().empty());

  // The change may be applied though its view is unreadable.
  backend.script("v1/model/configuration", fake::FakeAnswer::withJSON(view([&](auto& v) {
                   v["generation"] = generation();
                   v["credentialStorage"] = "device";
                 })));
  expectOutcome(executor, session->configureModel(change(), 1, "op_2"),
                Expected("invalid_model_configuration", std::nullopt, true));
}

TEST_F(ModelConfigurationCalls, TheProviderKeyIsWrittenNowhere) {
  TemporaryFolder profile;
  NativeRuntimeLog::Environment environment;
  environment.clock = &executor.virtualClock();
  auto log = std::make_shared<NativeRuntimeLog>(profile.path(), "debug.log", environment);
  const std::string key = "sk-live-7f3a9c1e5b2d4680";
  auto session = std::make_shared<NativeBackendSession>(client({}, log), std::vector<std::string>{}, nullptr, vault);
  JSONValue patch = change([&](auto& c) {
    c["provider"] = "openai";
    c["baseURL"] = "https://api.openai.example/v1";
    c["apiKey"] = key;
  });
  run(session->configureModel(patch, 0, "op_key"));
  // A refused change and a failed one carry only their codes.
  BackendFailure refused = failure(session->configureModel(patch, -1, "op_bad"));
  EXPECT_EQ(std::string(refused.what()).find(key), std::string::npos);
  backend.script("v1/model/configuration", fake::FakeAnswer::error(500, "internal"));
  failure(session->configureModel(patch, 1, "op_fail"));
  NativeRuntimeLog::flush();

  backend.withActivity([](fake::FakeActivityPlane& activity) { EXPECT_TRUE(activity.providerKeys.at("openai")); });
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(profile.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(key), std::string::npos) << entry.path();
  }
  EXPECT_GT(files, 0) << "the runtime log wrote nothing to look through";
  for (const auto& [service, list] : items->contents()) {
    for (const auto& item : list) EXPECT_EQ(item.data.find(key), std::string::npos) << service;
  }
}

}  // namespace
}  // namespace kw::testing
