#include "app/devtools/NativeDeveloperCommand.h"

#include <utility>

#include "app/design/BrannockPerform.h"

namespace kw {

Task<void> performIgnoringAnswer(NativePageCommands& commands, std::string name, JSONValue::Object params,
                                 bool refresh) {
  auto performing = brannockPerform(commands, std::move(name), std::move(params), refresh);
  co_await performing;
}

}  // namespace kw
