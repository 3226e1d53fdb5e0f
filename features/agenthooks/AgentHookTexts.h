#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

class JSONValue;

// The small text rules of coding-agent events: the request an agent makes of
// the user in its last message, the length wait texts may have, the host
// application an event names, and the time of an event. Stateless; the
// regular expressions are compiled once per process and shared.
struct AgentHookTexts {
  // The request to the user in an agent's message (English or Chinese),
  // from its action verb to the end of its sentence; none when the message
  // asks nothing of the user, says no action is needed, or asks only inside
  // code blocks, writing blocks or quoted lines.
  static std::optional<std::string> requestedAction(std::string_view text);

  // At most 160 characters and at most 160 UTF-16 units, never splitting a
  // character.
  static std::string boundedWaitText(std::string_view text);

  // The application identifier the hook reported, validated: the agents'
  // terminal names become identifiers ("vscode" -> "code.desktop", the
  // terminal hints of GNOME Terminal, Konsole, kitty, Alacritty and xterm
  // -> their desktop-file ids; "Apple_Terminal", "iTerm.app" keep their
  // historical identifiers), anything else is taken as it stands. None when
  // absent, longer than 200 UTF-8 bytes, holding a line break or not two or
  // more dot-separated labels of letters, digits and hyphens.
  static std::optional<std::string> hostBundleID(const std::optional<std::string>& host);

  // Milliseconds since 1970 of the event's "occurredAt" (a number, or an
  // internet date-time with or without fractional seconds), rounded down;
  // `nowMilliseconds` when it is absent, of another type or unreadable text.
  // Throws NativeError "invalid_hook_time" for a time that cannot be: not
  // finite, negative, or after 9999-12-31T23:59:59.999Z.
  static double eventTimestamp(const JSONValue& event, double nowMilliseconds);
};

}  // namespace kw
