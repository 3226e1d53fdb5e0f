#include "backend/domainwire/ProfileDocuments.h"

#include <set>
#include <string>

#include "backend/domainwire/CharacterDocuments.h"
#include "support/calendar/Calendar.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw::NativeDomainWire {

namespace {

void require(bool accepted, const char* code) {
  if (!accepted) throw failure(code);
}

bool isOneOf(const JSONValue* value, std::initializer_list<std::string_view> words) {
  return value->string() && text::isOneOf(*value->string(), words);
}

bool isWhole(const JSONValue& value, double high) { return isCount(value) && *value.number() <= high; }

bool isIdentifierText(const JSONValue* value) { return value && value->string() && isIdentifier(*value->string()); }

// The member rules of a settings patch, each tested when present.
void proactivePatch(const JSONValue& proactive) {
  constexpr const char* code = "invalid_settings_patch";
  exact(proactive, {}, {"enabled", "interrupt", "maxSilenceMinutes", "silenceAfterUserMinutes"});
  if (const JSONValue* enabled = proactive.find("enabled")) require(enabled->isBool(), code);
  if (const JSONValue* interrupt = proactive.find("interrupt")) require(isOneOf(interrupt, {"ask", "direct"}), code);
  if (const JSONValue* silence = proactive.find("silenceAfterUserMinutes")) require(isWhole(*silence, 120), code);
  if (const JSONValue* maxSilence = proactive.find("maxSilenceMinutes"))
    require(isNumberWithin(*maxSilence, 20, 240), code);
}

void singleSwitch(const JSONValue& value, std::string_view name) {
  exact(value, {name});
  require(value.find(name)->isBool(), "invalid_settings_patch");
}

// Every character patch member other than the turn count and the moods:
// the relationship style axes run from -50 to 50, the rest from 0 to 100.
bool withinPatchBounds(std::string_view name, const JSONValue& value) {
  const bool axis = name.starts_with("relationshipStyle");
  return isNumberWithin(value, axis ? -50 : 0, axis ? 50 : 100);
}

}  // namespace

void settingsPatch(const JSONValue& value) {
  constexpr const char* code = "invalid_settings_patch";
  exact(value, {}, {"uiLanguage", "timeZone", "proactive", "activity", "reflection"});
  if (const JSONValue* language = value.find("uiLanguage"))
    require(isOneOf(language, {"system", "zh-CN", "ja-JP", "en-US"}), code);
  if (const JSONValue* zone = value.find("timeZone")) {
    require(zone->string() && text::utf16Length(*zone->string()) <= 128 && isKnownTimeZone(*zone->string()), code);
  }
  if (const JSONValue* activity = value.find("activity")) singleSwitch(*activity, "semanticAnalysisEnabled");
  if (const JSONValue* reflection = value.find("reflection")) singleSwitch(*reflection, "enabled");
  if (const JSONValue* proactive = value.find("proactive")) proactivePatch(*proactive);
}

void settings(const JSONValue& value) {
  exact(value, {"generation", "revision", "settings"});
  require(isCount(*value.find("revision")), "invalid_settings_response");
  const JSONValue& document = *value.find("settings");
  exact(document, {"uiLanguage", "timeZone", "proactive"}, {"activity", "reflection"});
  settingsPatch(document);
  exact(*document.find("proactive"), {"enabled", "interrupt", "maxSilenceMinutes"}, {"silenceAfterUserMinutes"});
}

void character(const JSONValue& value) { require(characterView().accepts(value), "invalid_character_response"); }

void characterPatch(const JSONValue& value) {
  constexpr const char* code = "invalid_character_patch";
  exact(value, {},
        {"discontent", "loneliness", "bond", "bondPeak", "relationshipStyleX", "relationshipStyleY", "turnCount",
         "currentMood", "pendingMoodOverride"});
  require(!value.dictionary().empty(), code);
  for (const auto& [name, member] : value.dictionary()) {
    if (name == "turnCount") {
      require(isCount(member), code);
    } else if (name == "currentMood") {
      require(mood().accepts(member), code);
    } else if (name == "pendingMoodOverride") {
      require(member.isNull() || mood().accepts(member), code);
    } else {
      require(withinPatchBounds(name, member), code);
    }
  }
}

const JSONValue::Array& page(const JSONValue& value, std::string_view key, std::size_t cursorLimit) {
  constexpr const char* code = "invalid_domain_page";
  const JSONValue* list = value.find(key);
  require(list && list->isArray() && list->array()->size() <= 100, code);
  const JSONValue* cursor = value.find("nextCursor");
  if (!cursor || cursor->isNull()) return *list->array();
  require(cursor->isString(), code);
  require(text::utf16Length(*cursor->string()) <= cursorLimit, code);
  if (cursorLimit == 2048) require(isCursor(*cursor->string()), code);
  return *list->array();
}

void conversations(const JSONValue& value) {
  constexpr const char* code = "invalid_conversations";
  exact(value, {"generation", "activeSessionId", "sessions", "nextCursor"});
  const JSONValue* active = value.find("activeSessionId");
  require(isIdentifierText(active), code);
  std::set<std::string_view> seen;
  for (const JSONValue& session : page(value, "sessions", 2048)) {
    exact(session, {"id", "title", "createdAt", "updatedAt", "isActive"});
    const JSONValue* id = session.find("id");
    require(isIdentifierText(id) && seen.insert(*id->string()).second, code);
    const std::string* title = session.find("title")->string();
    require(title && !text::trimWhitespacesAndNewlines(*title).empty() && text::utf16Length(*title) <= 200, code);
    require(isCount(*session.find("createdAt")), code);
    require(isCount(*session.find("updatedAt")), code);
    const std::optional<bool> isActive = session.find("isActive")->boolean();
    require(isActive && *isActive == (*id->string() == *active->string()), code);
  }
}

void historyEntry(const JSONValue& value, bool nullable) {
  constexpr const char* code = "invalid_history_entry";
  if (nullable && value.isNull()) return;
  require(history().accepts(value), code);
  const std::string& precision = value.find("timePrecision")->text();
  const bool occurred = !value.find("occurredAt")->isNull();
  const bool dated = !value.find("logicalDay")->isNull();
  if (precision == "instant") require(occurred, code);
  if (precision == "day") require(dated && !occurred, code);
  if (precision == "unknown") require(!dated && !occurred, code);
}

void historyPage(const JSONValue& value) {
  // Entry ids may hold any characters, and two ids are the same text when
  // they are canonically equivalent.
  std::set<std::string> seen;
  for (const JSONValue& entry : page(value, "entries", 4096)) {
    historyEntry(entry, false);
    require(seen.insert(text::nfc(entry.find("id")->text())).second, "invalid_history_entry");
  }
}

}  // namespace kw::NativeDomainWire
