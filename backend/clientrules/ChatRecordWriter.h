#pragma once

#include "backend/clientrules/ChatRecords.h"
#include "support/json/JSON.h"

namespace kw::clientrules::chat {

// Key orders: records inside the state are written in the declaration order
// of their keys; inside command objects every object has its keys in
// ascending byte order.
enum class KeyOrder { declared, sorted };

// The writer options every record is written with: compact, and free values
// with their numbers in the form they were read.
JSONWriteOptions recordWriteOptions();

void writeBinding(JSONStreamWriter& w, const Binding& b, KeyOrder order);
void writeOperation(JSONStreamWriter& w, const Operation& op, KeyOrder order);
void writeReceipt(JSONStreamWriter& w, const Receipt& r, KeyOrder order);
void writeRecord(JSONStreamWriter& w, const Record& r, KeyOrder order);
void writeState(JSONStreamWriter& w, const State& s);

const char* statusName(Status s);
const char* phaseName(Phase p);

}  // namespace kw::clientrules::chat
