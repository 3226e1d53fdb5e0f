#include "backend/records/NativeWebhookCredential.h"

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/records/BackendDeviceReadTask.h"
#include "support/http/HttpURL.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

// A secret that goes into a header: bounded, and unable to end the header.
bool validHeaderSecret(const std::string& secret) {
  return secret.size() <= 16384 && secret.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

NativeWebhookCredential NativeWebhookCredential::make(std::string connectionId, std::string url, std::string preset,
                                                      std::string openClawTarget, std::string bearerToken,
                                                      std::string signingSecret) {
  NativeWebhookCredential credential{std::move(connectionId),   std::move(url),         std::move(preset),
                                     std::move(openClawTarget), std::move(bearerToken), std::move(signingSecret)};
  credential.validate();
  return credential;
}

void NativeWebhookCredential::validate() const {
  const BackendFailure invalid("invalid_webhook_connection");
  if (!ChatWire::identity(connectionId, 128)) throw invalid;
  if (!text::isOneOf(preset, {"generic", "openclaw", "hermes"})) throw invalid;
  if (!text::isOneOf(openClawTarget, {"agent", "wake"})) throw invalid;
  if (text::utf16Length(url) > 4096) throw invalid;
  if (!validHeaderSecret(bearerToken) || !validHeaderSecret(signingSecret)) throw invalid;
  if (url.empty()) return;
  if (!BackendDeviceReadTask::validURL(url)) throw invalid;
  std::optional<URLComponents> parts = splitURL(url);
  if (!parts || parts->fragment) throw invalid;
  // The bearer token, the signature and the payload would cross the network
  // readable by anyone on the way: plain http only to this machine.
  if (parts->scheme == "http" && !isLoopbackHost(parts->host)) throw invalid;
  if (preset == "openclaw" && !parts->path.ends_with("/" + openClawTarget)) throw invalid;
}

JSONValue NativeWebhookCredential::json() const {
  return JSONValue(JSONValue::Object{{"connectionId", JSONValue(connectionId)},
                                     {"url", JSONValue(url)},
                                     {"preset", JSONValue(preset)},
                                     {"openClawTarget", JSONValue(openClawTarget)},
                                     {"bearerToken", JSONValue(bearerToken)},
                                     {"signingSecret", JSONValue(signingSecret)}});
}

NativeWebhookCredential NativeWebhookCredential::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  return NativeWebhookCredential{reader.string("connectionId"), reader.string("url"),
                                 reader.string("preset"),       reader.string("openClawTarget"),
                                 reader.string("bearerToken"),  reader.string("signingSecret")};
}

std::ostream& operator<<(std::ostream& out, const NativeWebhookCredential&) {
  return out << "NativeWebhookCredential(redacted)";
}

}  // namespace kw
