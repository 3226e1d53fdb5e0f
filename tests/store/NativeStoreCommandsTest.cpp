#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

class StoreCommands : public StoreTest {
 protected:
  JSONValue page(std::vector<std::string> ids, std::optional<std::string> next) {
    JSONValue::Array messages;
    for (const std::string& id : ids) {
      messages.push_back(JSONValue::object(
          {{"id", JSONValue(id)}, {"role", "user"}, {"content", JSONValue("text " + id)}, {"createdAt", 1}}));
    }
    return JSONValue::object({{"generation", JSONValue(backend.account().generation)},
                              {"messages", JSONValue(std::move(messages))},
                              {"nextCursor", next ? JSONValue(*next) : JSONValue()}});
  }
  static std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back(prefix + std::to_string(i));
    return ids;
  }
};

TEST_F(StoreCommands, NamesFallThroughToTheBusinessCommandsOfTheBoundSession) {
  auto store = makeStore();
  store->onDeviceCall = [](std::string name, NativeStore::Params) -> Task<JSONValue> {
    co_return name == "permissions.get" ? JSONValue("not an object") : JSONValue(true);
  };
  // Without a backend, the store's own commands and the business commands
  // fail with the same code text in their two shapes.
  EXPECT_EQ(invoke(*store, "matters.days"), "native:backend_not_connected");
  EXPECT_EQ(invoke(*store, "nobody.serves"), "native:backend_not_connected");
  EXPECT_EQ(invoke(*store, "window.showPet"), "true");

  connect(*store);
  EXPECT_EQ(invoke(*store, "nobody.serves"), "native:backend_domain_not_implemented:nobody.serves");
  EXPECT_EQ(invoke(*store, "Settings.get"), "native:backend_domain_not_implemented:Settings.get");
  EXPECT_EQ(invoke(*store, "permissions.get"),
            R"({"captureCount":0,"captureHealth":{"status":"checking"},"samplingScheduled":false})");
  store->captureSampler = helpers.sampler;
  helpers.sampler->count = 4;
  helpers.sampler->probed = true;
  EXPECT_EQ(store->capturePermissions(parseJSON(R"({"screen":"granted"})")),
            parseJSON(R"({"screen":"granted","captureCount":4,"captureHealth":{"status":"ready"},
                          "samplingScheduled":true})"));
  store->captureFailure = "capture failed";
  EXPECT_EQ(store->captureHealthStatus(), "blocked");
}

TEST_F(StoreCommands, TheStoresOwnNamesReachTheirHandlersAndNeverTheHost) {
  auto store = makeStore();
  store->onDeviceCall = [](std::string, NativeStore::Params) -> Task<JSONValue> {
    co_return JSONValue("from the host");
  };
  connect(*store);
  // Each answer is one only the named handler gives; a name the table does
  // not own, in any letter case or spelling, goes on to the bound session,
  // which refuses it as before.
  struct Case {
    const char* name;
    const char* answer;
  } cases[] = {
      {"app.update.check", "native:official_integration_unavailable"},
      {"app.update.anything", "native:official_integration_unavailable"},
      {"cloud.start", "native:official_integration_unavailable"},
      {"cloud.anything", "native:official_integration_unavailable"},
      {"voice.preview.status", "native:local_voice_unavailable"},
      {"provider.configure", "backend:model_credential_destination_confirmation_required"},
      {"proactive.approve", "backend:backend_not_connected"},
      {"data.export", "native:invalid_profile_export_destination"},
      {"app.updates", "native:backend_domain_not_implemented:app.updates"},
      {"Cloud.start", "native:backend_domain_not_implemented:Cloud.start"},
      {"voice.preview.", "native:backend_domain_not_implemented:voice.preview."},
      {"nobody.serves", "native:backend_domain_not_implemented:nobody.serves"},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke(*store, c.name), c.answer) << c.name;
  EXPECT_EQ(parseJSON(invoke(*store, "device.capture.health")).text("status", ""), "checking");
  EXPECT_NE(invoke(*store, "diagnostics.logs"), R"("from the host")");
  EXPECT_TRUE(NativeStore::storeCommand("diagnostics.logs"));
  EXPECT_FALSE(NativeStore::storeCommand("permissions.get"));
}

TEST_F(StoreCommands, AHostCallWithoutAHookIsUnavailable) {
  auto store = makeStore();
  EXPECT_EQ(invoke(*store, "window.showPet"), "backend:local_device_unavailable");
  store->onDeviceCall = [](std::string name, NativeStore::Params) -> Task<JSONValue> { co_return JSONValue(name); };
  EXPECT_EQ(invoke(*store, "window.showPet"), R"("window.showPet")");
  EXPECT_EQ(&store->localDeviceDispatcher(), &store->localDeviceDispatcher());
}

TEST(StoreReaders, PageLimitsAndInstants) {
  const auto limit = [](const char* json) -> std::string {
    try {
      std::optional<JSONValue> value;
      if (*json) value = parseJSON(json);
      return std::to_string(NativeStore::pageLimit(value ? &*value : nullptr, 30, 100));
    } catch (const NativeError& error) {
      return error.message();
    }
  };
  EXPECT_EQ(limit(""), "30");
  EXPECT_EQ(limit("1"), "1");
  EXPECT_EQ(limit("100"), "100");
  for (const char* bad : {"0", "101", "2.5", "null", "true", "\"10\"", "-1", "1e300"}) {
    EXPECT_EQ(limit(bad), "invalid_page_limit") << bad;
  }
  const auto instant = [](const char* json) -> std::string {
    try {
      const JSONValue value = parseJSON(json);
      return std::to_string(*NativeStore::activityInstant(&value));
    } catch (const NativeError& error) {
      return error.message();
    }
  };
  EXPECT_EQ(instant("0"), "0");
  EXPECT_EQ(instant("253402300799999"), "253402300799999");
  for (const char* bad : {"-1", "253402300800000", "1.5", "\"5\""}) {
    EXPECT_EQ(instant(bad), "invalid_activity_query") << bad;
  }
  EXPECT_FALSE(NativeStore::activityInstant(nullptr));
}

TEST_F(StoreCommands, SettingsUpdateReturnsAndPublishesTheProjectedSettings) {
  writePreferences(R"({"scale":0.75})");
  auto store = makeStore();
  connect(*store);
  const JSONValue result = parseJSON(invoke(*store, "settings.update", R"({"uiLanguage":"en-US"})"));
  EXPECT_EQ(result, *store->settings);
  EXPECT_EQ(*store->snapshot->find("settings"), result);
  EXPECT_EQ(result.text("uiLanguage", ""), "en-US");
  EXPECT_EQ(*result.find("scale"), JSONValue(0.75));
  EXPECT_GT(store->settingsRevision, 0);
}

TEST_F(StoreCommands, AnAnswerForAnOldDataSourceIsDropped) {
  auto store = makeStore();
  connect(*store);
  // The answer the backend would give, held until the data source changed.
  JSONValue document;
  backend.withDomain([&](fake::FakeDomainPlane& plane) { document = plane.settings; });
  JSONValue::Object& fields = *document.mutableObject();
  fields["revision"] = JSONValue(static_cast<std::int64_t>(document.number("revision", 0)) + 1);
  fields["settings"].mutableObject()->insert_or_assign("uiLanguage", "en-US");
  fake::FakeAnswer held = fake::FakeAnswer::domain(document);
  held.held = true;
  const std::int64_t revision = store->settingsRevision;
  backend.script("v1/settings", held);
  const JSONValue before = *store->settings;
  auto updating =
      spawn(executor, store->invoke("settings.update", parseJSON(R"({"uiLanguage":"en-US"})").dictionary()));
  ASSERT_TRUE(awaitRequests(1));
  store->setDataGeneration(*store->dataGeneration() + 1);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return updating.isDone(); }));
  EXPECT_THROW(updating.get(), CancellationError);
  EXPECT_EQ(*store->settings, before);
  EXPECT_EQ(store->settingsRevision, revision);
}

TEST_F(StoreCommands, ChatHistoryReadsUpToTwoPages) {
  auto store = makeStore();
  connect(*store);
  struct Case {
    const char* params;
    bool firstHasMore;
    std::vector<std::string> limits;  // of the reads, in order
    std::size_t items;
    bool hasMore;
  } cases[] = {
      {R"({"limit":150})", true, {"100", "50"}, 150, false},
      {R"({"limit":150})", false, {"100"}, 100, false},
      {"{}", true, {"100"}, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    backend.clearRequests();
    backend.script("v1/chat/history",
                   fake::FakeAnswer::withJSON(page(
                       numbered("a", 100), c.firstHasMore ? std::optional<std::string>("cursor-1") : std::nullopt)));
    if (c.limits.size() > 1)
      backend.script("v1/chat/history", fake::FakeAnswer::withJSON(page(numbered("b", 50), std::nullopt)));
    const JSONValue result = parseJSON(invoke(*store, "chat.history", c.params));
    std::vector<std::string> limits;
    for (const auto& request : backend.requests()) limits.push_back(request.queryItem("limit").value_or("?"));
    EXPECT_EQ(limits, c.limits);
    ASSERT_EQ(result.find("items")->values().size(), c.items);
    EXPECT_EQ(*result.find("hasMore"), JSONValue(c.hasMore));
    const std::string first = result.find("items")->values().front().text("id", "");
    EXPECT_EQ(first, c.limits.size() > 1 ? "b0" : "a0");  // the older page comes first
    if (c.limits.size() > 1) {
      EXPECT_EQ(backend.requests()[1].queryItem("cursor"), "cursor-1");
    }
  }
}

TEST_F(StoreCommands, ChatTimelinesAreShapedAndCorrectionStatesTracked) {
  auto store = makeStore();
  connect(*store);
  store->memorySessionID.set("session-1");
  const auto timeline = [&](const char* state) {
    const std::string generation = backend.account().generation;
    return fake::FakeAnswer::withJSON(parseJSON(R"({"generation":")" + generation + R"(","items":[
        {"kind":"message","message":{"id":"m1","role":"user","content":"hi","createdAt":1}},
        {"kind":"message","message":{"id":"m2","role":"assistant","content":"yo","createdAt":2}},
        {"kind":"tool-event","id":"t1","createdAt":3,"status":"failed","effect":null},
        {"kind":"tool-event","id":"t2","createdAt":4,"status":"finished","effect":"activity-corrected",
         "correction":{"summary":"moved","undoToken":"undo-1","state":")" +
                                                state + R"("}}],
        "nextCursor":null})"));
  };
  backend.script("v1/chat/timeline", timeline("applied"));
  backend.script("v1/chat/timeline", timeline("applied"));
  backend.script("v1/chat/timeline", timeline("undone"));

  const std::int64_t revision = *store->activityDataRevision;
  const JSONValue page = parseJSON(invoke(*store, "chat.recent"));
  EXPECT_EQ(backend.requests().back().queryItem("sessionId"), "session-1");
  EXPECT_EQ(backend.requests().back().queryItem("limit"), "200");
  const auto& items = page.find("items")->values();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0],
            parseJSON(R"({"kind":"message","message":{"id":"m1","role":"user","content":"hi","createdAt":1}})"));
  EXPECT_EQ(*items[1].find("message")->find("presenceIntent"), JSONValue());
  // No effect, memory or correction: "effect" is null and the others are absent.
  EXPECT_EQ(items[2], parseJSON(R"({"kind":"tool-event","createdAt":3,
                                    "toolEvent":{"id":"t1","status":"failed","effect":null}})"));
  EXPECT_EQ(*items[3].find("toolEvent"), parseJSON(R"({"id":"t2","status":"finished","effect":"activity-corrected",
                          "correction":{"summary":"moved","undoToken":"undo-1","state":"applied"}})"));
  EXPECT_EQ(*page.find("hasMore"), JSONValue(false));
  EXPECT_EQ(*store->activityDataRevision, revision + 1);

  invoke(*store, "chat.recent", R"({"keyword":null})");
  EXPECT_EQ(backend.requests().back().queryItem("sessionId"), std::nullopt);  // across all sessions
  EXPECT_EQ(*store->activityDataRevision, revision + 1);                      // the same state again
  invoke(*store, "chat.recent", R"({"keyword":"moved"})");
  EXPECT_EQ(backend.requests().back().queryItem("keyword"), "moved");
  EXPECT_EQ(*store->activityDataRevision, revision + 2);  // now undone
}

TEST_F(StoreCommands, ChatDraftsAreCappedInUTF16Units) {
  auto store = makeStore();
  connect(*store);
  const std::string full(12000, 'x');
  EXPECT_EQ(invoke(*store, "chat.draft.set", writeJSON(JSONValue::object({{"text", JSONValue(full)}}))),
            writeJSON(JSONValue(full)));
  EXPECT_EQ(*store->chatDraft, full);
  const std::string emoji = std::string(11999, 'x') + "\xF0\x9F\x98\x80";  // two units
  EXPECT_EQ(invoke(*store, "chat.draft.set", writeJSON(JSONValue::object({{"text", JSONValue(emoji)}}))),
            "native:invalid_chat_draft");
  EXPECT_EQ(invoke(*store, "chat.draft.set", R"({"text":5})"), "native:invalid_chat_draft");
  EXPECT_EQ(*store->chatDraft, full);
  EXPECT_EQ(invoke(*store, "chat.draft.get"), writeJSON(JSONValue(full)));
}

TEST_F(StoreCommands, MemoryClearIsGuardedAndAlwaysLowersItsFlag) {
  auto store = makeStore();
  connect(*store, {"integrations.webhook"});
  EXPECT_EQ(invoke(*store, "memory.clear"), "native:memory_v2_unavailable");

  connect(*store, {"memory.v2"});
  store->isBusy.set(true);
  EXPECT_EQ(invoke(*store, "memory.clear"), "native:memory_v2_unavailable");
  EXPECT_FALSE(*store->isClearingMemory);
  store->isBusy.set(false);

  backend.script("v1/memory/clear", fake::FakeAnswer::error(503, "backend_unavailable"));
  EXPECT_EQ(invoke(*store, "memory.clear", R"({"operationId":"6F9619FF-8B86-4D11-B42D-00C04FC964FF"})"),
            "backend:backend_unavailable");
  EXPECT_FALSE(*store->isClearingMemory);

  int shown = 0;
  auto tabs =
      store->navigation.tab().subscribe([&](NativeWorkbenchTab tab) { shown += tab == NativeWorkbenchTab::brannock; });
  const std::string cleared =
      invoke(*store, "memory.clear", R"({"operationId":"6F9619FF-8B86-4D11-B42D-00C04FC964FE"})");
  EXPECT_EQ(cleared.rfind("{", 0), 0u) << cleared;
  EXPECT_FALSE(*store->isClearingMemory);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(store->memorySessionID.get(), parseJSON(cleared).text("sessionId", "") == ""
                                              ? std::nullopt
                                              : std::optional<std::string>(parseJSON(cleared).text("sessionId", "")));
}

}  // namespace
}  // namespace kw::testing
