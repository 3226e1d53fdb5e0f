#pragma once

#include <cstddef>
#include <string_view>

#include "backend/domainwire/NativeDomainWire.h"

// The validators of the documents the backend keeps for the user's profile
// (settings, character) and of the chat sessions and history pages. Tests
// run in a fixed order and the first failure decides the code; a member-set
// breach is "invalid_domain_response".
namespace kw::NativeDomainWire {

// A settings patch before it is sent, and the "settings" object of every
// settings document. "invalid_settings_patch".
void settingsPatch(const JSONValue& value);
// The settings document. "invalid_settings_response" for its revision, the
// patch codes for its settings.
void settings(const JSONValue& value);
// The character document: the characterView rule. "invalid_character_response".
void character(const JSONValue& value);
// A character patch before it is sent: at least one member, each within its
// bounds. "invalid_character_patch".
void characterPatch(const JSONValue& value);

// The paged array under `key` (at most 100 elements) and "nextCursor"
// (absent, null, or a string of at most `cursorLimit` UTF-16 units, which
// with the limit 2048 must be cursor text). Returns the array.
// "invalid_domain_page".
const JSONValue::Array& page(const JSONValue& value, std::string_view key, std::size_t cursorLimit);

// A page of chat sessions. "invalid_conversations".
void conversations(const JSONValue& value);
// One history entry (null passes when `nullable`): the history rule and its
// time precision. "invalid_history_entry".
void historyEntry(const JSONValue& value, bool nullable);
// A page of history entries with pairwise different ids; the page's member
// set is its caller's test.
void historyPage(const JSONValue& value);

}  // namespace kw::NativeDomainWire
