#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "support/base/CodedError.h"

// The client rules: two pure functions, one JSON text in and one JSON text
// out, holding no state between calls and safe to call from any thread.
namespace kw::clientrules {

// A failure inside the library that no ordinary input reaches (such as
// running out of memory). The caller treats it as fatal.
class ClientRulesFault : public std::runtime_error, public CodedError {
 public:
  using std::runtime_error::runtime_error;
  std::string_view failureKind() const noexcept override { return "clientrulesfault"; }
};

// The chat turn state machine. Throws only ClientRulesFault.
std::string chatStep(std::string_view input);
// The text rules ("speak", "split", "reveal"). Throws only ClientRulesFault.
std::string textRules(std::string_view input);

}  // namespace kw::clientrules
