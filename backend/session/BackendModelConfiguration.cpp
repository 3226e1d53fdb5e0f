#include "backend/session/BackendModelConfiguration.h"

#include <array>
#include <optional>
#include <string>

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/http/HttpURL.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, 7> kRouteIDs{
    "chat",          "characterJudge",   "sessionSummary", "userProfileReflection",
    "eventReaction", "activityAnalysis", "activityRecap"};
constexpr std::array<std::string_view, 8> kProviderIDs{"openai", "deepseek", "litellm",   "openrouter",
                                                       "custom", "ollama",   "lm-studio", "kelwick-cloud"};

BackendFailure invalid() { return BackendFailure("invalid_model_configuration"); }

// The same member-set test as NativeDomainWire::exact, over a list known
// only at run time.
void exactIDs(const JSONValue& value, std::span<const std::string_view> names) {
  const JSONValue::Object* object = value.object();
  if (!object || object->size() != names.size()) throw NativeDomainWire::failure("invalid_domain_response");
  for (std::string_view name : names) {
    if (!object->contains(name)) throw NativeDomainWire::failure("invalid_domain_response");
  }
}

bool contains(std::span<const std::string_view> list, std::string_view value) {
  for (std::string_view entry : list) {
    if (entry == value) return true;
  }
  return false;
}

// The scheme and host of an absolute URL without user, password, query or
// fragment; none for anything else.
std::optional<URLComponents> serverURL(std::string_view text) {
  std::optional<URLComponents> url = splitURL(text);
  if (!url || url->host.empty() || url->user || url->password || url->query || url->fragment) return std::nullopt;
  return url;
}

const std::string& stringMember(const JSONValue& value, std::string_view name) {
  const JSONValue* member = value.find(name);
  if (!member || !member->isString()) throw invalid();
  return *member->string();
}

// Provider, model and base URL; gives the parsed base URL.
URLComponents selection(const JSONValue& value) {
  if (!contains(kProviderIDs, stringMember(value, "provider"))) throw invalid();
  const std::string& model = stringMember(value, "model");
  if (model.empty() || text::trimWhitespacesAndNewlines(model).size() != model.size() ||
      text::utf16Length(model) > 256) {
    throw invalid();
  }
  const std::string& baseURL = stringMember(value, "baseURL");
  if (text::utf16Length(baseURL) > 2048) throw invalid();
  std::optional<URLComponents> url = serverURL(baseURL);
  if (!url || (url->scheme != "https" && url->scheme != "http")) throw invalid();
  return *url;
}

void routing(const JSONValue& value) {
  exactIDs(value, kRouteIDs);
  for (std::string_view id : kRouteIDs) {
    const JSONValue& route = *value.find(id);
    NativeDomainWire::exact(route, {"provider", "model", "baseURL", "enabled"});
    selection(route);
    if (!route.find("enabled")->isBool()) throw invalid();
  }
}

}  // namespace

std::span<const std::string_view> BackendModelConfiguration::routeIDs() noexcept { return kRouteIDs; }
std::span<const std::string_view> BackendModelConfiguration::providerIDs() noexcept { return kProviderIDs; }

void BackendModelConfiguration::validateFields(const JSONValue& value) {
  NativeDomainWire::exact(value, {"provider", "model", "baseURL", "selectSource"}, {"apiKey", "modelRouting"});
  URLComponents server = selection(value);
  if (!value.find("selectSource")->isBool()) throw invalid();
  if (const JSONValue* key = value.find("apiKey")) {
    const std::string* text = key->string();
    if (!text || text::utf16Length(*text) > 8192 || text->find_first_of("\r\n") != std::string::npos) throw invalid();
    if (!text->empty() && server.scheme == "http" && !kw::isLoopbackHost(server.host)) throw invalid();
  }
  if (const JSONValue* routes = value.find("modelRouting")) routing(*routes);
}

void BackendModelConfiguration::validateView(const JSONValue& value) {
  NativeDomainWire::exact(
      value, {"generation", "revision", "editable", "credentialStorage", "configuration", "hasProviderKeys"});
  const JSONValue* generation = value.find("generation");
  if (!generation->isString() || !NativeDomainWire::isIdentifier(*generation->string())) throw invalid();
  if (!NativeDomainWire::isCount(*value.find("revision"))) throw invalid();
  if (!value.find("editable")->isBool()) throw invalid();
  const JSONValue* storage = value.find("credentialStorage");
  if (!storage->isString() || *storage->string() != "backend") throw invalid();
  const JSONValue& configuration = *value.find("configuration");
  NativeDomainWire::exact(configuration, {"provider", "model", "baseURL", "modelRouting"});
  selection(configuration);
  routing(*configuration.find("modelRouting"));
  const JSONValue& keys = *value.find("hasProviderKeys");
  exactIDs(keys, kProviderIDs);
  for (std::string_view id : kProviderIDs) {
    if (!keys.find(id)->isBool()) throw invalid();
  }
}

}  // namespace kw
