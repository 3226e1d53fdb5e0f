#pragma once

#include <filesystem>
#include <string_view>

#include "selfcheck/NativeSmokeReport.h"
#include "support/async/Task.h"

namespace kw {

class NativeSelfCheckHost;

// The full smoke run's last checks. Text recognition reads back a picture
// of a known text (once as the device host chooses, once with the OCR
// program forced when it is at hand). On request, and only on a profile
// made for it, one real screenshot is taken and its envelope checked, the
// device host is stopped and a further screenshot must be refused. Each
// group records its own failure and the run goes on.
class NativeOCRCaptureChecks {
 public:
  static constexpr std::string_view fixtureText = "NATIVE OCR FIXTURE";
  // The profile folder's own name must begin with it for the screenshot.
  static constexpr std::string_view captureProfilePrefix = "brannock-native-app-smoke-";

  static Task<void> run(NativeSelfCheckHost& host, std::filesystem::path folder, bool systemCapture,
                        smoke::Report& report);

  // Whether recognised text holds the fixture's words: case and every
  // white space ignored, nothing else.
  static bool matchesFixture(const JSONValue& text);
  // The envelope of one screenshot as the report keeps it; throws
  // NativeError "Invalid system capture envelope".
  static JSONValue envelopeSummary(const JSONValue& envelope);

 private:
  static Task<void> recognise(NativeSelfCheckHost& host, const std::filesystem::path& folder, smoke::Report& report);
  static Task<void> capture(NativeSelfCheckHost& host, smoke::Report& report);
};

}  // namespace kw
