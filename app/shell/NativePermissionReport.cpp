#include "app/shell/NativePermissionReport.h"

#include <string>

namespace kw {

namespace {

JSONValue item(const char* id, const std::string& status) {
  return JSONValue::object({{"id", id},
                            {"granted", status == "granted"},
                            {"status", status},
                            {"canPrompt", false},
                            {"canOpenSettings", status == "denied" || status == "restricted"},
                            {"requiresRestart", false}});
}

}  // namespace

JSONValue nativePermissionReport(platform::LoginItem::Status loginItem, bool globalHotkey) {
  const JSONValue screen = item("screen", "granted");
  const JSONValue microphone = item("microphone", "granted");
  const JSONValue accessibility = item("accessibility", globalHotkey ? "granted" : "not-required");
  return JSONValue::object(
      {{"items", JSONValue::object({{"screen", screen}, {"microphone", microphone}, {"accessibility", accessibility}})},
       {"screen", screen},
       {"microphone", microphone},
       {"accessibility", accessibility},
       {"screenRecording", true},
       {"loginItem", JSONValue::object({{"enabled", loginItem == platform::LoginItem::Status::enabled},
                                        {"requiresApproval",
                                         loginItem == platform::LoginItem::Status::requiresApproval}})}});
}

}  // namespace kw
