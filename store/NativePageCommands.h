#pragma once

#include <exception>
#include <string>

#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// What a page needs of the store to run a dotted command: the command bus,
// the refresh of the store's data and the store's one error display. The
// store implements it; the page command helper works over it alone, so
// tests drive the helper with a fake. All on the main executor.
class NativePageCommands {
 public:
  virtual ~NativePageCommands() = default;

  // Runs one dotted command with its parameters and gives its result;
  // throws whatever failure served the command, a cancellation among them.
  virtual Task<JSONValue> invoke(std::string name, JSONValue::Object params) = 0;
  // Refreshes the published data once (joining a refresh that runs);
  // returns when it has finished.
  virtual Task<void> refresh(bool invalidateWorkspace) = 0;
  // Shows the error's user-facing text and records its failure code with
  // `stage`. Never fails.
  virtual void showError(const std::exception_ptr& error, const std::string& stage) = 0;
};

}  // namespace kw
