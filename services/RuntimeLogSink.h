#pragma once

#include <functional>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// Where failure reports write their log lines: a function that takes the
// level name, the event name and the fields of one runtime-log record. The
// store installs one that writes to its runtime log.
using RuntimeLogSink =
    std::function<void(std::string_view level, std::string_view event, const JSONValue::Object& fields)>;

}  // namespace kw
