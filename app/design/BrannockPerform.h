#pragma once

#include <optional>
#include <string>

#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativePageCommands;

// Runs a page's dotted command through the store: invokes it with its
// parameters, waits for a refresh of the store's data when `refresh` is true
// and the command succeeded, and gives the command's result. Never throws:
// a failure is shown through the store's error display under the stage
// "perform." and the caller's name, and gives nothing; a cancellation, and
// a backend failure whose outcome is known in a cancelled task, give
// nothing silently.
//
// "voice.preview" toggles the preview: the helper asks "voice.preview.status"
// first and sends "voice.preview.stop" while it reports "playing", else
// "voice.preview", with the caller's parameters. Other names, those that
// only begin with "voice.preview" among them, are sent unchanged.
//
// Runs on the main executor, inside the task that the user's action
// started; `store` outlives it.
Task<std::optional<JSONValue>> brannockPerform(NativePageCommands& store, std::string name, JSONValue::Object params,
                                               bool refresh);

}  // namespace kw
