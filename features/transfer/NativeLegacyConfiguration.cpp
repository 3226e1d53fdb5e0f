// Legacy values (JSON, "v10" and envelopes) and the two records of
// "config.json": the settings and the onboarding facts.
#include <openssl/evp.h>

#include <memory>

#include "features/transfer/NativeLegacyProfilePackage.h"
#include "support/base/Base64.h"
#include "support/base/Numeric.h"
#include "support/calendar/Calendar.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"

namespace kw {

namespace {

[[noreturn]] void fail(const char* code) { throw NativeLegacyFailure(code); }

// Chromium's safe-storage scheme, which the former edition used: a fixed
// initialisation vector of sixteen spaces.
constexpr unsigned char schemeIV[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Legacy JSON is untrusted: the reader's depth limit turns a deeply nested
// document into a syntax failure instead of exhausting the stack.
JSONValue readJSON(std::string_view text) { return parseJSON(text, JSONReadOptions{}); }

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The plaintext under one key, or none when the padding does not check out.
std::optional<JSONValue> decryptWith(const SecureBytes& key, std::string_view ciphertext) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  SecureBytes plain(ciphertext.size() + 16);
  int written = 0;
  int last = 0;
  const bool decrypted =
      EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), schemeIV) == 1 &&
      EVP_DecryptUpdate(context.get(), plain.data(), &written, reinterpret_cast<const unsigned char*>(ciphertext.data()),
                        static_cast<int>(ciphertext.size())) == 1 &&
      EVP_DecryptFinal_ex(context.get(), plain.data() + written, &last) == 1;
  if (!decrypted) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(written + last));
  if (!text::isValidUTF8(text)) return std::nullopt;
  // `plain` is wiped when it goes, whatever the outcome.
  return tryParseJSON(text, JSONReadOptions{});
}

const JSONValue::Object& objectMember(const JSONValue::Object& object, std::string_view key) {
  static const JSONValue::Object empty;
  auto it = object.find(key);
  return it != object.end() && it->second.isObject() ? it->second.dictionary() : empty;
}

const JSONValue* present(const JSONValue::Object& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() || it->second.isNull() ? nullptr : &it->second;
}

}  // namespace

JSONValue NativeLegacyProfilePackage::parse(std::string_view data, const std::vector<SecureBytes>& keys) {
  if (data.substr(0, 3) == "v10") {
    if (data.size() < 4 || (data.size() - 3) % 16 != 0) fail("legacy_decryption_failed");
    if (keys.empty()) fail("legacy_decryption_failed");
    const std::string_view ciphertext = data.substr(3);
    for (const SecureBytes& key : keys) {
      if (key.size() != 16) continue;
      if (std::optional<JSONValue> value = decryptWith(key, ciphertext)) return std::move(*value);
    }
    fail("legacy_decryption_failed");
  }
  if (!text::isValidUTF8(data)) fail("legacy_invalid_json");
  JSONValue value = readJSON(data);
  const JSONValue::Object* object = value.object();
  if (object && object->size() == 2) {
    const JSONValue* version = value.find("version");
    const JSONValue* encrypted = value.find("encrypted");
    const std::optional<double> number = version ? version->number() : std::nullopt;
    if (number && *number == 1 && encrypted) {
      if (!encrypted->isString()) return value;
      std::optional<std::string> decoded = decodeBase64Strict(encrypted->text());
      if (!decoded) fail("legacy_invalid_record");
      return parse(*decoded, keys);
    }
  }
  return value;
}

std::string NativeLegacyProfilePackage::setting(const JSONValue::Object& object, std::string_view key,
                                                std::string_view fallback) {
  const JSONValue* value = present(object, key);
  if (!value) return std::string(fallback);
  if (!value->isString()) fail("legacy_invalid_record");
  return value->text();
}

bool NativeLegacyProfilePackage::setting(const JSONValue::Object& object, std::string_view key, bool fallback) {
  const JSONValue* value = present(object, key);
  if (!value) return fallback;
  if (!value->isBool()) fail("legacy_invalid_record");
  return *value->boolean();
}

std::int64_t NativeLegacyProfilePackage::setting(const JSONValue::Object& object, std::string_view key,
                                                 std::int64_t fallback) {
  const JSONValue* value = present(object, key);
  if (!value) return fallback;
  // 60 and 60.0 are the same minutes; a fraction or a text is not.
  std::optional<std::int64_t> integral = value->isNumber() ? exactInt64(*value->number()) : std::nullopt;
  if (!integral) fail("legacy_invalid_record");
  return *integral;
}

void NativeLegacyProfilePackage::settingsRecord() {
  const JSONValue document = parse(read(source_ / "config.json"));
  if (!document.isObject()) fail("legacy_invalid_record");
  const JSONValue::Object& config = document.dictionary();
  const JSONValue::Object& proactive = objectMember(config, "proactive");
  const JSONValue::Object& debug = objectMember(config, "debug");

  std::string uiLanguage = setting(config, "uiLanguage", std::string_view("system"));
  std::string timeZone = systemTimeZoneIdentifier();
  const bool enabled = setting(proactive, "enabled", true);
  std::string interrupt = setting(proactive, "interrupt", std::string_view("direct"));
  const std::int64_t maxSilence = setting(proactive, "maxSilenceMinutes", std::int64_t{60});
  const bool semantic = setting(debug, "activitySemanticAnalysisEnabled", false);
  const bool reflection = setting(debug, "userProfileReflectionEnabled", false);

  JSONValue settings = JSONValue::object(
      {{"uiLanguage", JSONValue(std::move(uiLanguage))},
       {"timeZone", JSONValue(std::move(timeZone))},
       {"proactive", JSONValue::object({{"enabled", JSONValue(enabled)},
                                        {"interrupt", JSONValue(std::move(interrupt))},
                                        {"maxSilenceMinutes", JSONValue(maxSilence)}})},
       {"activity", JSONValue::object({{"semanticAnalysisEnabled", JSONValue(semantic)}})},
       {"reflection", JSONValue::object({{"enabled", JSONValue(reflection)}})}});
  emit("business-settings", "settings", {{"revision", JSONValue(0)}, {"settings", std::move(settings)}});
}

void NativeLegacyProfilePackage::onboardingRecord() {
  const JSONValue document = parse(read(source_ / "config.json"));
  if (!document.isObject()) fail("legacy_invalid_record");
  const JSONValue::Object& onboarding = objectMember(document.dictionary(), "onboarding");
  auto member = [&](std::string_view key) {
    auto it = onboarding.find(key);
    return it == onboarding.end() ? JSONValue(nullptr) : it->second;
  };
  emit("onboarding-fact", "onboarding",
       {{"completedAt", member("completedAt")},
        {"completedVia", member("completedVia")},
        {"welcomeSentAt", member("welcomeSentAt")},
        {"welcome", JSONValue(nullptr)}});
}

}  // namespace kw
