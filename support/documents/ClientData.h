#pragma once

#include <string_view>

#include "support/documents/CapturePrivacyDefaults.h"
#include "support/documents/ClientCatalog.h"
#include "support/documents/ClientDataError.h"
#include "support/documents/ClientTheme.h"
#include "support/documents/DistributionRegistry.h"
#include "support/documents/OnboardingOccupationQuestion.h"
#include "support/documents/OptionalCapabilityRegistry.h"

namespace kw {

class JSONValue;

// The six documents compiled into the program. Each of the first five is
// decoded on the first read of its accessor (concurrent first readers wait for one decode) and
// kept unchanged for the rest of the process. The documents are part of the
// program, so one that cannot be decoded is a defective build: the process
// stops with "client-data/<name>.json: <why>" rather than run on a default.
class ClientData {
 public:
  using Catalog = ClientCatalog;

  static const ClientTheme& theme();
  static const OptionalCapabilityRegistry& optionalCapabilities();
  static const CapturePrivacyDefaults& capturePrivacy();
  static const OnboardingOccupationQuestion& onboardingOccupation();
  static const DistributionRegistry& distribution();
  // The catalog is the exception: it is the largest document and only
  // localization reads it, so it is not kept here. Each call decodes it
  // afresh (or stops the process, like the accessors), and localization
  // takes the rows into its table once, so they are held a single time.
  // Other code asks localization for texts.
  static Catalog loadCatalog();

  // The decoding behind each accessor, for a document text (base64 of the
  // JSON) and its document name: strict base64, then "schemaVersion" (which
  // must be 1), then the record. Throws ClientDataError instead of stopping.
  static ClientTheme decodeTheme(std::string_view base64Text, std::string_view name = "theme");
  static OptionalCapabilityRegistry decodeOptionalCapabilities(std::string_view base64Text,
                                                               std::string_view name = "optional-capabilities");
  static CapturePrivacyDefaults decodeCapturePrivacy(std::string_view base64Text,
                                                     std::string_view name = "capture-privacy");
  static OnboardingOccupationQuestion decodeOnboardingOccupation(std::string_view base64Text,
                                                                 std::string_view name = "onboarding-occupation");
  static DistributionRegistry decodeDistribution(std::string_view base64Text, std::string_view name = "distribution");
  static Catalog decodeCatalog(std::string_view base64Text, std::string_view name = "catalog");

  // Steps shared by the small documents: the document's JSON, once its
  // base64 and its "schemaVersion" passed. Throws ClientDataError.
  static JSONValue readVersionedDocument(std::string_view base64Text, std::string_view name);

  // Ends the process with the message of a document that cannot be decoded.
  [[noreturn]] static void stop(const ClientDataError& error);
};

}  // namespace kw
