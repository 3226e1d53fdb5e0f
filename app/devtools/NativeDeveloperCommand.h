#pragma once

#include <string>

#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativePageCommands;

// Runs one command whose answer the tools do not use, through the page
// command helper (which shows its failure). It holds nothing of the view
// that sent it, so it finishes even when the view has gone.
Task<void> performIgnoringAnswer(NativePageCommands& commands, std::string name, JSONValue::Object params,
                                 bool refresh);

}  // namespace kw
