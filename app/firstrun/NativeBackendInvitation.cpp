#include "app/firstrun/NativeBackendInvitation.h"

#include <exception>
#include <utility>

#include "support/http/HttpURL.h"
#include "support/json/JSON.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

// An invitation object under every rule of the record; none otherwise.
std::optional<PairingInvitation> invitationIn(const JSONValue& value) {
  try {
    return PairingInvitation::fromJSON(value);
  } catch (const std::exception&) {
    // A wrong key set, a value of another kind, an endpoint that is no URL
    // or one the binding rule refuses, a malformed id or code: all of them
    // simply mean that this is not an invitation.
    return std::nullopt;
  }
}

}  // namespace

std::optional<PairingInvitation> nativeBackendInvitation(std::string_view text) {
  if (text.size() > nativeBackendInvitationLimit) return std::nullopt;
  // The reader takes white space around one JSON value and nothing else.
  const std::optional<JSONValue> value = tryParseJSON(text);
  if (!value || !value->isObject()) return std::nullopt;
  if (std::optional<PairingInvitation> invitation = invitationIn(*value)) return invitation;
  // The operator's line: both members are required, other keys may come along.
  const JSONValue* type = value->find("type");
  const JSONValue* wrapped = value->find("invitation");
  if (!type || !wrapped || !type->string()) return std::nullopt;
  std::optional<PairingInvitation> invitation = invitationIn(*wrapped);
  if (!invitation || *type->string() != "invitation") return std::nullopt;
  return invitation;
}

std::string nativeBackendInvitationHost(const PairingInvitation& invitation) {
  const std::optional<URLComponents> parts = splitURL(invitation.endpoint);
  if (!parts || parts->host.empty()) return invitation.endpoint;
  std::string_view host = parts->host;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return std::string(host);
}

bool NativeBackendInvitationField::setText(std::string text) {
  if (text == text_) return false;
  text_ = std::move(text);
  invitation_ = nativeBackendInvitation(text_);
  // A text over the limit is never read, so it is reported without looking
  // for blanks in it either.
  invalid_ = !invitation_ && (text_.size() > nativeBackendInvitationLimit ||
                              !text::trimWhitespacesAndNewlines(text_).empty());
  return true;
}

}  // namespace kw
