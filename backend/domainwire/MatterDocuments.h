#pragma once

#include "backend/domainwire/NativeDomainWire.h"

// The validators of the matters, the relationship curve, the character
// history and the bond stage of a delivery. Each returns when the value is
// acceptable and otherwise throws a BackendFailure carrying only its code.
namespace kw::NativeDomainWire {

// The matters of recent days: at most 7 days. "invalid_activity_response".
void matterDays(const JSONValue& value);
// The matters status with its workline distribution. "invalid_activity_response".
void matters(const JSONValue& value);
// The relationship items and curve. "invalid_relationship".
void relationship(const JSONValue& value);
// A page of the character's history. "invalid_character_history".
void characterHistory(const JSONValue& value);
// The bond-stage object of an ambient delivery. "invalid_bond_stage".
void bondStagePlayback(const JSONValue& value);

}  // namespace kw::NativeDomainWire
