#pragma once

#include "platform/LoginItem.h"
#include "support/json/JSONValue.h"

namespace kw {

// The answer of "permissions.get" and "permissions.status" on this desktop:
// {"items": {"screen", "microphone", "accessibility"}, the same three again
// at the top level, "screenRecording", "loginItem": {"enabled",
// "requiresApproval"}}, each item {"id", "granted", "status", "canPrompt",
// "canOpenSettings", "requiresRestart"}. An X11 session gates neither
// screen capture nor the microphone, so both read granted; accessibility
// only matters to an edition with the global hotkey, and X11 grants that
// too. Never fails.
JSONValue nativePermissionReport(platform::LoginItem::Status loginItem, bool globalHotkey);

}  // namespace kw
