#include "tests/fakebackend/FakeScenario.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/base/Base64.h"
#include "support/calendar/Calendar.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace kw::fake {

namespace {

JSONValue::Array stringArray(const std::vector<std::string>& items) {
  JSONValue::Array array;
  for (const std::string& item : items) array.emplace_back(item);
  return array;
}

std::chrono::milliseconds millisecondsField(const JSONRecordReader& reader, std::string_view key) {
  std::optional<double> value = reader.optionalNumber(key);
  return std::chrono::milliseconds(value ? static_cast<std::int64_t>(*value) : 0);
}

std::optional<std::size_t> sizeField(const JSONRecordReader& reader, std::string_view key) {
  const JSONValue* value = reader.optional(key);
  if (!value) return std::nullopt;
  std::int64_t n = readJSONInteger(*value, reader.pathOf(key));
  if (n < 0) throw std::invalid_argument(reader.pathOf(key) + " is negative");
  return static_cast<std::size_t>(n);
}

}  // namespace

JSONValue FakeAccount::sessionAnswer() const {
  JSONValue protocol = JSONValue::object({{"major", 1}, {"minor", JSONValue(protocolMinor)}});
  if (!active) {
    return JSONValue::object({{"serverId", serverId},
                              {"accountId", accountId},
                              {"deviceId", deviceId},
                              {"protocol", protocol},
                              {"capabilities", JSONValue(stringArray(inactiveCapabilities))},
                              {"profile", profile}});
  }
  return JSONValue::object({{"serverId", serverId},
                            {"accountId", accountId},
                            {"deviceId", deviceId},
                            {"generation", generation},
                            {"protocol", protocol},
                            {"capabilities", JSONValue(stringArray(capabilities))},
                            {"resources", JSONValue::object({{"id", resourcesId}, {"version", resourcesVersion}})},
                            {"timeZone", timeZone}});
}

FakeAccount FakeAccount::fromJSON(const JSONValue& value) {
  JSONRecordReader reader(value, "account");
  FakeAccount account;
  if (auto v = reader.optionalString("serverId")) account.serverId = *v;
  if (auto v = reader.optionalString("accountId")) account.accountId = *v;
  if (auto v = reader.optionalString("deviceId")) account.deviceId = *v;
  if (auto v = reader.optionalString("generation")) account.generation = *v;
  if (auto v = reader.optionalStrings("tokens")) account.tokens = *v;
  if (auto v = reader.optionalString("timeZone")) {
    account.timeZone = *v;
    // A machine without a zone of its own ("Etc/Unknown") keeps to UTC.
    if (*v == "system")
      account.timeZone = isKnownTimeZone(systemTimeZoneIdentifier()) ? systemTimeZoneIdentifier() : "UTC";
  }
  if (auto v = reader.optionalStrings("capabilities")) account.capabilities = *v;
  if (auto v = reader.optionalStrings("inactiveCapabilities")) account.inactiveCapabilities = *v;
  if (const JSONValue* resources = reader.optional("resources")) {
    JSONRecordReader inner(*resources, reader.pathOf("resources"));
    account.resourcesId = inner.string("id");
    account.resourcesVersion = inner.string("version");
  }
  if (const JSONValue* minor = reader.optional("protocolMinor"))
    account.protocolMinor = readJSONInteger(*minor, "minor");
  if (const JSONValue* active = reader.optional("active")) account.active = readJSONBool(*active, "active");
  if (const JSONValue* profile = reader.optional("profile")) account.profile = *profile;
  return account;
}

FakeAnswer FakeAnswer::withJSON(JSONValue json, int status) {
  FakeAnswer answer;
  answer.status = status;
  answer.body = Body::json;
  answer.json = std::move(json);
  return answer;
}

FakeAnswer FakeAnswer::domain(JSONValue json) {
  FakeAnswer answer = withJSON(std::move(json));
  answer.generation = Generation::echo;
  return answer;
}

FakeAnswer FakeAnswer::withRaw(std::string bytes, int status) {
  FakeAnswer answer;
  answer.status = status;
  answer.body = Body::raw;
  answer.raw = std::move(bytes);
  return answer;
}

FakeAnswer FakeAnswer::error(int status, std::string code, std::optional<std::string> reason) {
  FakeAnswer answer;
  answer.status = status;
  answer.body = Body::envelope;
  answer.errorCode = std::move(code);
  answer.errorReason = std::move(reason);
  return answer;
}

FakeAnswer FakeAnswer::padded(std::size_t bytes, Generation generation) {
  FakeAnswer answer;
  answer.body = Body::padded;
  answer.bodyBytes = bytes;
  answer.generation = generation;
  return answer;
}

FakeAnswer FakeAnswer::of(Fault fault) {
  FakeAnswer answer;
  answer.fault = fault;
  return answer;
}

FakeAnswer FakeAnswer::fromJSON(const JSONValue& value) {
  JSONRecordReader reader(value, "answer");
  FakeAnswer answer;
  if (const JSONValue* status = reader.optional("status"))
    answer.status = static_cast<int>(readJSONInteger(*status, "status"));
  if (auto headers = reader.optionalStringMap("headers")) {
    for (auto& [name, text] : *headers) answer.headers.emplace_back(name, text);
  }
  answer.etag = reader.optionalString("etag");
  if (const JSONValue* json = value.find("json")) {
    answer.body = Body::json;
    answer.json = *json;
  } else if (auto raw = reader.optionalString("raw")) {
    answer.body = Body::raw;
    answer.raw = *raw;
  } else if (auto encoded = reader.optionalString("rawBase64")) {
    std::optional<std::string> bytes = decodeBase64Strict(*encoded);
    if (!bytes) throw std::invalid_argument("answer.rawBase64: not base64");
    answer.body = Body::raw;
    answer.raw = std::move(*bytes);
  } else if (const JSONValue* error = reader.optional("error")) {
    JSONRecordReader envelope(*error, "answer.error");
    answer.body = Body::envelope;
    answer.errorCode = envelope.string("code");
    answer.errorReason = envelope.optionalString("reason");
  } else if (auto bytes = sizeField(reader, "bodyBytes")) {
    answer.body = Body::padded;
    answer.bodyBytes = *bytes;
    answer.generation = Generation::echo;
  }
  if (auto generation = reader.optionalString("generation")) {
    if (*generation == "keep")
      answer.generation = Generation::keep;
    else if (*generation == "echo")
      answer.generation = Generation::echo;
    else if (*generation == "wrong")
      answer.generation = Generation::wrong;
    else if (*generation == "missing")
      answer.generation = Generation::missing;
    else
      throw std::invalid_argument("answer.generation: " + *generation);
  }
  answer.declaredBytes = sizeField(reader, "declaredBytes");
  answer.delayHead = millisecondsField(reader, "delayHeadMs");
  if (const JSONValue* held = reader.optional("held")) answer.held = readJSONBool(*held, "held");
  answer.delayBody = millisecondsField(reader, "delayBodyMs");
  answer.pauseAfter = sizeField(reader, "pauseAfterBytes");
  answer.redirect = reader.optionalString("redirect");
  if (answer.redirect && !reader.optional("status")) answer.status = 302;
  if (const JSONValue* compress = reader.optional("compress")) answer.compress = readJSONBool(*compress, "compress");
  if (auto fault = reader.optionalString("fault")) {
    if (*fault == "close")
      answer.fault = Fault::closeUnanswered;
    else if (*fault == "notHTTP")
      answer.fault = Fault::notHTTP;
    else
      throw std::invalid_argument("answer.fault: " + *fault);
  }
  if (auto bytes = reader.optionalString("notHTTPBytes")) answer.notHTTPBytes = *bytes;
  return answer;
}

std::string FakeAnswer::bodyText(const std::string& accountGeneration) const {
  switch (body) {
    case Body::none:
      return {};
    case Body::raw:
      return raw;
    case Body::envelope: {
      JSONValue::Object failure{{"code", JSONValue(errorCode)}};
      if (errorReason) failure.emplace("reason", JSONValue(*errorReason));
      return writeJSON(JSONValue(JSONValue::Object{{"error", JSONValue(std::move(failure))}}));
    }
    case Body::json: {
      JSONValue value = json;
      if (JSONValue::Object* object = value.mutableObject()) {
        switch (generation) {
          case Generation::keep:
            break;
          case Generation::echo:
            object->insert_or_assign("generation", JSONValue(accountGeneration));
            break;
          case Generation::wrong:
            object->insert_or_assign("generation", JSONValue(accountGeneration + "_other"));
            break;
          case Generation::missing:
            object->erase("generation");
            break;
        }
      }
      return writeJSON(value);
    }
    case Body::padded: {
      std::string prefix = "{";
      if (generation == Generation::echo) prefix += "\"generation\":\"" + accountGeneration + "\",";
      if (generation == Generation::wrong) prefix += "\"generation\":\"" + accountGeneration + "_other\",";
      prefix += "\"pad\":\"";
      const std::string suffix = "\"}";
      if (bodyBytes < prefix.size() + suffix.size()) throw std::invalid_argument("padded body too small");
      return prefix + std::string(bodyBytes - prefix.size() - suffix.size(), 'x') + suffix;
    }
  }
  return {};
}

FakeScenario FakeScenario::fromJSON(const JSONValue& file, const std::string& variant) {
  JSONValue value = file;
  if (!variant.empty()) {
    const JSONValue* variants = file.find("variants");
    const JSONValue* chosen = variants ? variants->find(variant) : nullptr;
    if (!chosen) throw std::invalid_argument("the scenario has no variant \"" + variant + "\"");
    for (const auto& [name, member] : expectJSONObject(*chosen, "variants." + variant)) {
      (*value.mutableObject())[name] = member;
    }
  }
  JSONRecordReader reader(value, "");
  FakeScenario scenario;
  if (const JSONValue* account = reader.optional("account")) scenario.account = FakeAccount::fromJSON(*account);
  if (auto base = reader.optionalString("basePath")) scenario.basePath = *base;
  if (const JSONValue* page = reader.optional("diagnosticsPage")) scenario.diagnosticsPage = *page;
  if (const JSONValue* control = reader.optional("control")) scenario.control = *control;
  if (const JSONValue* domain = reader.optional("domain")) scenario.domain = *domain;
  if (const JSONValue* days = reader.optional("matterDays")) {
    expectJSONArray(*days, "matterDays");
    scenario.matterDays = *days;
  }
  if (const JSONValue* relationship = reader.optional("relationship")) {
    expectJSONObject(*relationship, "relationship");
    scenario.relationship = *relationship;
  }
  if (const JSONValue* records = reader.optional("recordDetails")) {
    expectJSONObject(*records, "recordDetails");
    scenario.recordDetails = *records;
  }
  if (const JSONValue* reviews = reader.optional("reviews")) {
    expectJSONObject(*reviews, "reviews");
    scenario.reviews = *reviews;
  }
  if (const JSONValue* options = reader.optional("reviewOptions")) {
    expectJSONObject(*options, "reviewOptions");
    scenario.reviewOptions = *options;
  }
  if (const JSONValue* deliveries = reader.optional("deliveries")) {
    expectJSONArray(*deliveries, "deliveries");
    scenario.deliveries = *deliveries;
  }
  if (const JSONValue* onboarding = reader.optional("onboarding")) {
    expectJSONObject(*onboarding, "onboarding");
    scenario.onboarding = *onboarding;
  }
  if (const JSONValue* timeline = reader.optional("chatTimeline")) {
    expectJSONObject(*timeline, "chatTimeline");
    scenario.chatTimeline = *timeline;
  }
  if (const JSONValue* chat = reader.optional("chat")) {
    expectJSONObject(*chat, "chat");
    scenario.chat = *chat;
  }
  if (const JSONValue* model = reader.optional("modelConfiguration")) {
    expectJSONObject(*model, "modelConfiguration");
    scenario.modelConfiguration = *model;
  }
  if (const JSONValue* policy = reader.optional("webhookPolicy")) {
    expectJSONObject(*policy, "webhookPolicy");
    scenario.webhookPolicy = *policy;
  }
  if (const JSONValue* permission = reader.optional("capturePermission")) {
    expectJSONObject(*permission, "capturePermission");
    scenario.capturePermission = *permission;
  }
  if (const JSONValue* routes = reader.optional("routes")) {
    for (const auto& [path, route] : expectJSONObject(*routes, "routes")) {
      JSONRecordReader routeReader(route, "routes." + path);
      FakeRoute& target = scenario.routes[path];
      if (const JSONValue* answers = routeReader.optional("answers")) {
        for (const JSONValue& answer : expectJSONArray(*answers, routeReader.pathOf("answers"))) {
          target.answers.push_back(FakeAnswer::fromJSON(answer));
        }
      }
      if (const JSONValue* fallback = routeReader.optional("default"))
        target.fallback = FakeAnswer::fromJSON(*fallback);
    }
  }
  return scenario;
}

FakeScenario FakeScenario::load(const std::string& path, const std::string& variant) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the scenario " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return fromJSON(parseJSON(text), variant);
}

}  // namespace kw::fake
