#include <gtest/gtest.h>

#include "character/behaviour/NativePetBodyEvent.h"

namespace kw {

namespace {

TEST(NativePetBodyEvent, FieldsHoldOnlyPresentValuesAndPositiveCounts) {
  EXPECT_TRUE(NativePetBodyEvent("pet.state", "info").fields().empty());

  NativePetBodyEvent event("pet.action", "debug", "nod", "cool-tsun", "neutral:medium", "start", "scripted", "code_x",
                           0, 0.0);
  auto fields = event.fields();
  EXPECT_EQ(fields.size(), 7u);  // count 0 is left out, durationMs 0 is kept
  EXPECT_EQ(fields.count("count"), 0u);
  EXPECT_EQ(fields.at("durationMs"), kw::JSONValue(0.0));
  EXPECT_EQ(fields.at("stage"), kw::JSONValue("neutral:medium"));
  event.count = 1;
  EXPECT_EQ(event.fields().at("count"), kw::JSONValue(std::int64_t{1}));
  EXPECT_EQ(event.fields().count("event"), 0u);
}

TEST(NativePetBodyEvent, RulesEventReportsSchemaStatusAndFingerprint) {
  struct Case {
    const char* name;
    std::optional<std::string_view> data;
    const char* status;
    std::optional<std::int64_t> schema;
    const char* level;
    const char* kind;
  };
  const Case cases[] = {
      {"array document", "[1, 2]", "failed", std::nullopt, "error", "schema:unknown"},
      {"argument wins", "{\"schemaVersion\": 3}", "loaded", 4, "info", "schema:4"},
      {"schema read from data", "{\"schemaVersion\": 3}", "loaded", std::nullopt, "info", "schema:3"},
      {"schema as text", "{\"schemaVersion\": \"4\"}", "invalid", std::nullopt, "error", "schema:unknown"},
      {"not JSON", "{{", "Loaded", std::nullopt, "error", "schema:unknown"},
      {"no data", std::nullopt, "failed", std::nullopt, "error", "schema:unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto event = NativePetBodyEvent::rules(c.data, c.status, c.schema, std::nullopt);
    EXPECT_EQ(event.event, "pet.rules");
    EXPECT_EQ(event.level, c.level);
    EXPECT_EQ(event.kind, c.kind);
    EXPECT_EQ(event.status, c.status);
    EXPECT_EQ(event.reason.has_value(), c.data.has_value());
    EXPECT_FALSE(event.mode || event.stage || event.count || event.durationMs);
  }

  // SHA-256("abc") begins ba7816bf8f01.
  EXPECT_EQ(NativePetBodyEvent::rules(std::string_view("abc"), "loaded", 4, std::nullopt).reason,
            "sha256:ba7816bf8f01");
  const auto unreadable = NativePetBodyEvent::rules(std::nullopt, "failed", std::nullopt, "rules_unavailable");
  EXPECT_EQ(unreadable.code, "rules_unavailable");
  EXPECT_FALSE(unreadable.reason);
}

}  // namespace

}  // namespace kw
