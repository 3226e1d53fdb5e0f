#include "support/documents/ClientData.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/base/Base64.h"
#include "support/documents/ClientDataError.h"
#include "support/documents/ClientDataTexts.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace kw {
namespace {

std::string decodeText(std::string_view base64Text, std::string_view name) {
  std::optional<std::string> json = decodeBase64Strict(base64Text);
  if (!json) throw ClientDataError(name, "The file is corrupt: its text is not valid base64.");
  return std::move(*json);
}

// Decodes a whole record, turning its shape errors into the document's error.
template <typename Record>
Record decodeRecord(std::string_view base64Text, std::string_view name) {
  JSONValue document = ClientData::readVersionedDocument(base64Text, name);
  try {
    return Record::decode(document);
  } catch (const DocumentDecodingError& e) {
    throw ClientDataError(name, e.what());
  }
}

// The accessors' one path: decode, or stop the process.
template <typename Record>
Record loadOrStop(Record (*decode)(std::string_view, std::string_view), std::string_view text, std::string_view name) {
  try {
    return decode(text, name);
  } catch (const ClientDataError& e) {
    ClientData::stop(e);
  }
}

}  // namespace

JSONValue ClientData::readVersionedDocument(std::string_view base64Text, std::string_view name) {
  std::string json = decodeText(base64Text, name);
  JSONValue document;
  try {
    document = parseJSON(json);
  } catch (const JSONError& e) {
    throw ClientDataError(name, std::string("The given data was not valid JSON: ") + e.what());
  }
  std::int64_t version = 0;
  try {
    version = JSONRecordReader(document, "").integer("schemaVersion");
  } catch (const DocumentDecodingError& e) {
    throw ClientDataError(name, e.what());
  }
  if (version != 1) throw ClientDataError(name, "Unsupported schemaVersion: " + std::to_string(version));
  return document;
}

ClientTheme ClientData::decodeTheme(std::string_view text, std::string_view name) {
  return decodeRecord<ClientTheme>(text, name);
}

OptionalCapabilityRegistry ClientData::decodeOptionalCapabilities(std::string_view text, std::string_view name) {
  return decodeRecord<OptionalCapabilityRegistry>(text, name);
}

CapturePrivacyDefaults ClientData::decodeCapturePrivacy(std::string_view text, std::string_view name) {
  return decodeRecord<CapturePrivacyDefaults>(text, name);
}

OnboardingOccupationQuestion ClientData::decodeOnboardingOccupation(std::string_view text, std::string_view name) {
  return decodeRecord<OnboardingOccupationQuestion>(text, name);
}

DistributionRegistry ClientData::decodeDistribution(std::string_view text, std::string_view name) {
  return decodeRecord<DistributionRegistry>(text, name);
}

ClientData::Catalog ClientData::decodeCatalog(std::string_view text, std::string_view name) {
  std::string json = decodeText(text, name);
  try {
    return ClientCatalog::decode(json);
  } catch (const DocumentDecodingError& e) {
    throw ClientDataError(name, e.what());
  }
}

void ClientData::stop(const ClientDataError& error) {
  std::fprintf(stderr, "Fatal error: %s\n", error.what());
  std::fflush(stderr);
  std::abort();
}

// Function-local statics: C++ runs each initialiser once, and concurrent
// first readers wait for it.
const ClientTheme& ClientData::theme() {
  static const ClientTheme value = loadOrStop(&ClientData::decodeTheme, client_data_text::theme, "theme");
  return value;
}

const OptionalCapabilityRegistry& ClientData::optionalCapabilities() {
  static const OptionalCapabilityRegistry value = loadOrStop(
      &ClientData::decodeOptionalCapabilities, client_data_text::optionalCapabilities, "optional-capabilities");
  return value;
}

const CapturePrivacyDefaults& ClientData::capturePrivacy() {
  static const CapturePrivacyDefaults value =
      loadOrStop(&ClientData::decodeCapturePrivacy, client_data_text::capturePrivacy, "capture-privacy");
  return value;
}

const OnboardingOccupationQuestion& ClientData::onboardingOccupation() {
  static const OnboardingOccupationQuestion value = loadOrStop(
      &ClientData::decodeOnboardingOccupation, client_data_text::onboardingOccupation, "onboarding-occupation");
  return value;
}

const DistributionRegistry& ClientData::distribution() {
  static const DistributionRegistry value =
      loadOrStop(&ClientData::decodeDistribution, client_data_text::distribution, "distribution");
  return value;
}

ClientData::Catalog ClientData::loadCatalog() {
  return loadOrStop(&ClientData::decodeCatalog, client_data_text::catalog, "catalog");
}

}  // namespace kw
