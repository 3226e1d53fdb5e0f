#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/Clock.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeSelfCheckHost;

// The switches of the smoke run's command line; each counts only when it
// is a whole argument, and none does anything without --smoke.
struct NativeSmokeSwitches {
  bool exitAfterSmoke = false;
  bool sharedScope = false;
  bool sharedPreview = false;
  bool gridControls = false;
  bool systemCapture = false;

  static NativeSmokeSwitches read(const std::vector<std::string>& arguments);
};

// What every smoke run shares: the report it fills in as it goes, and how
// it is written and the run ended.
namespace smoke {

using Report = JSONValue::Object;

// The throw-away test profiles of the smoke runs and of the store
// candidate's checks.
inline constexpr const char* appSmokeProfilePrefix = "brannock-native-app-smoke-";
// The store candidate build's application id, which its checks require.
inline constexpr const char* candidateIdentifier = "vantrel.kelwick.mas-candidate";

// The text of an error as the user would be shown it: a native error's
// message, a backend failure's description, else what the error says.
std::string errorText(const std::exception_ptr& error);

// A value as the report keeps it: only an object or an array is kept.
std::optional<JSONValue> plain(const JSONValue& value);

// The last component of a folder path, trailing separators ignored.
std::string folderName(const std::filesystem::path& folder);
// The name of the folder holding `folder`.
std::string parentFolderName(const std::filesystem::path& folder);

// Creates the folder and the ones above it; a failure is left to the
// writes that follow, which then fail as well.
void makeFolder(const std::filesystem::path& folder);

// Writes `bytes` to `file` whole, replacing an earlier file; false when it
// could not.
bool writeFile(const std::filesystem::path& file, std::string_view bytes);

// The report as pretty-printed JSON with sorted keys; none when it cannot
// be written (a number that is not finite).
std::optional<std::string> serialise(const Report& report);

// Writes "smoke.json" into the folder (failures ignored) and, when asked,
// queues the program's ordinary quit.
void finish(NativeSelfCheckHost& host, const Report& report, const std::filesystem::path& folder, bool exitAfterSmoke);

// A pause of the run; an interrupted pause ends early and the run goes on.
Task<void> pause(Clock::Duration duration);

}  // namespace smoke
}  // namespace kw
