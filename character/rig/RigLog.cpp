#include "character/rig/RigLog.h"

#include <cstdarg>
#include <cstdio>

namespace kw::rig {

namespace {
// Unsynchronised by design: callers install it once, before any other call.
kwmLogFunction gLogFunction = nullptr;
}  // namespace

kwmLogFunction logFunction() { return gLogFunction; }

void setLogFunction(kwmLogFunction function) { gLogFunction = function; }

void logMessage(const char* format, ...) {
  kwmLogFunction function = gLogFunction;
  if (function == nullptr) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  function(text);
}

void logRejected(const char* function, const char* reason) { logMessage("[KWM] [E]%s: %s\n", function, reason); }

}  // namespace kw::rig
