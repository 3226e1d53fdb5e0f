// The user's music permission and the track being listened to.
#include <functional>

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"
#include "support/music/NativeMusicPlayback.h"

namespace kw {

namespace {

using Route = NativeBackendRoute;

// A view that breaks a member rule is a bad answer, not a refusal: the
// outcome of the request counts as known, as for any malformed answer.
void musicRule(bool accepted) {
  if (!accepted) throw BackendFailure("invalid_music_receipt");
}

bool isLabel(const JSONValue* value) {
  const std::string* text = value ? value->string() : nullptr;
  return text && NativeMusicPlayback::validLabel(*text);
}

bool isPlayer(const JSONValue* value) {
  if (!value || !value->string()) return false;
  for (const NativeMusicPlayback::Source& source : NativeMusicPlayback::sources) {
    if (*value->string() == source.player) return true;
  }
  return false;
}

// The music view both routes answer with. A member set other than the
// view's is "invalid_domain_response"; a member that breaks its rule is
// "invalid_music_receipt".
void musicView(const JSONValue& view, const std::string& generation) {
  NativeDomainWire::exact(view, {"generation", "enabled", "listening"});
  musicRule(session::isText(view.find("generation"), generation) && view.find("enabled")->isBool());
  const JSONValue& listening = *view.find("listening");
  if (listening.isNull()) return;
  NativeDomainWire::exact(listening, {"title", "artist", "player", "startedAt"});
  musicRule(isLabel(listening.find("title")) && isLabel(listening.find("artist")) &&
            isPlayer(listening.find("player")) && NativeDomainWire::isCount(*listening.find("startedAt")));
}

// A valid view that does not show what was sent: the backend may have
// applied the request without confirming it.
void confirmed(bool matches) {
  if (!matches) throw BackendFailure("invalid_music_receipt", std::nullopt, true);
}

Task<void> sendMusic(std::shared_ptr<BackendClient> client, Route route, const char* member, JSONValue value,
                     std::function<void(const JSONValue&)> compare) {
  const std::string generation = client->binding().generation;
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace(member, std::move(value));
  auto call = session::write(*client, route, JSONValue(std::move(body)));
  JSONValue answer = co_await call;
  musicView(answer, generation);
  compare(answer);
}

}  // namespace

Task<void> NativeBackendSession::setMusicPermission(bool enabled) const {
  return sendMusic(client_, Route::musicPermission, "enabled", JSONValue(enabled), [enabled](const JSONValue& view) {
    confirmed(view.find("enabled")->boolean() == enabled && (enabled || view.find("listening")->isNull()));
  });
}

Task<void> NativeBackendSession::reportMusic(std::optional<NativeMusicTrack> track) const {
  JSONValue listening = track ? track->value() : JSONValue();
  return sendMusic(client_, Route::music, "listening", listening,
                   [listening](const JSONValue& view) { confirmed(*view.find("listening") == listening); });
}

}  // namespace kw
