#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "backend/pairing/PairingInvitation.h"

namespace kw {

// The longest text read as an invitation. A real one is a few hundred
// bytes; pasted text is outside input, and anything longer is refused
// before the JSON reader sees it.
inline constexpr std::size_t nativeBackendInvitationLimit = 8 * 1024;

// The invitation in a pasted text: either the invitation object itself
// ("endpoint", "challengeId" and "code", nothing else) or the line a
// server's operator command prints, {"type": "invitation", "invitation":
// {...}}, whose other keys do not matter. White space around the JSON is
// allowed, anything else beside it is not. None for every other text and
// for a text over the limit; parsing produces no failure of its own.
std::optional<PairingInvitation> nativeBackendInvitation(std::string_view text);

// The host that the "connect to" line names: without scheme, port, path or
// the brackets of an IPv6 address; the whole endpoint when it has no host.
// Nothing else of an invitation is ever shown.
std::string nativeBackendInvitationHost(const PairingInvitation& invitation);

// One pasted text and its invitation, read once when the text changes, so
// that every redraw, the enabled state of the request and the request
// itself all use the same result.
class NativeBackendInvitationField {
 public:
  const std::string& text() const noexcept { return text_; }
  const std::optional<PairingInvitation>& invitation() const noexcept { return invitation_; }
  // False when the text was the one already held.
  bool setText(std::string text);
  // The text is not blank (white space and line breaks aside) and holds no invitation.
  bool invalid() const noexcept { return invalid_; }

 private:
  std::string text_;
  std::optional<PairingInvitation> invitation_;
  bool invalid_ = false;
};

}  // namespace kw
