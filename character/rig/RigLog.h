#pragma once

#include "character/rig/ModelCore.h"

// The model core's one process-wide log slot. Messages are formatted into a
// 256-byte text (longer ones are cut) and dropped when no function is set.
namespace kw::rig {

kwmLogFunction logFunction();
void setLogFunction(kwmLogFunction function);

void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "[KWM] [E]<function>: <reason>\n", the report of a rejected argument.
void logRejected(const char* function, const char* reason);

}  // namespace kw::rig
