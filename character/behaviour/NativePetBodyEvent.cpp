#include "character/behaviour/NativePetBodyEvent.h"

#include <span>
#include <stdexcept>

#include "support/base/Digest.h"
#include "support/base/Numeric.h"
#include "support/json/JSON.h"

namespace kw {

NativePetBodyEvent::NativePetBodyEvent(std::string eventIn, std::string levelIn, std::optional<std::string> kindIn,
                                       std::optional<std::string> modeIn, std::optional<std::string> stageIn,
                                       std::optional<std::string> statusIn, std::optional<std::string> reasonIn,
                                       std::optional<std::string> codeIn, std::optional<std::int64_t> countIn,
                                       std::optional<double> durationMsIn)
    : event(std::move(eventIn)),
      level(std::move(levelIn)),
      kind(std::move(kindIn)),
      mode(std::move(modeIn)),
      stage(std::move(stageIn)),
      status(std::move(statusIn)),
      reason(std::move(reasonIn)),
      code(std::move(codeIn)),
      count(countIn),
      durationMs(durationMsIn) {}

kw::JSONValue::Object NativePetBodyEvent::fields() const {
  kw::JSONValue::Object result;
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"kind", &kind}, {"mode", &mode}, {"stage", &stage}, {"status", &status}, {"reason", &reason}, {"code", &code}};
  for (const auto& [name, value] : texts) {
    if (*value) result.emplace(name, kw::JSONValue(**value));
  }
  if (count && *count >= 1) result.emplace("count", kw::JSONValue(*count));
  if (durationMs) result.emplace("durationMs", kw::JSONValue(*durationMs));
  return result;
}

namespace {

// "sha256:" and the first six digest bytes in lower-case hexadecimal.
std::optional<std::string> fingerprint(std::string_view data) {
  try {
    kw::SHA256Digest digest = kw::sha256(data);
    return "sha256:" + kw::lowerHex(std::span(digest).first(6));
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> schemaFrom(std::string_view data) {
  auto parsed = kw::tryParseJSON(data);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  const kw::JSONValue* member = parsed->find("schemaVersion");
  if (!member) return std::nullopt;
  const auto* number = member->numberPayload();
  if (!number) return std::nullopt;
  if (number->form == kw::JSONNumberForm::integer) return number->exact;
  if (number->form == kw::JSONNumberForm::fraction) return kw::exactInt64(number->value);
  return std::nullopt;
}

}  // namespace

NativePetBodyEvent NativePetBodyEvent::rules(const std::optional<std::string_view>& data, std::string status,
                                             std::optional<std::int64_t> schema, std::optional<std::string> code) {
  std::optional<std::string> reason;
  if (data) {
    reason = fingerprint(*data);
    if (!schema) schema = schemaFrom(*data);
  }
  std::string level = status == "loaded" ? "info" : "error";
  std::string kind = "schema:" + (schema ? std::to_string(*schema) : std::string("unknown"));
  return NativePetBodyEvent("pet.rules", std::move(level), std::move(kind), std::nullopt, std::nullopt,
                            std::move(status), std::move(reason), std::move(code));
}

}  // namespace kw
