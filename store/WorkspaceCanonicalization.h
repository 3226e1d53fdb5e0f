#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "services/NativeObservability.h"
#include "services/RuntimeLogSink.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeDirectoryAccess;

// Coding agents name the folder they work in; before the store keeps,
// compares or uses such a folder it becomes one canonical absolute path.
// `intent` says why:
//   "allow": the user adds the folder as a workspace; it must lie inside a
//            folder the user granted and exist as a folder;
//   "deny":  the user denies a workspace already listed; only the listing
//            is checked, nothing on disk is touched;
//   "event": an agent event names the folder; under an allowed workspace it
//            is checked like "allow" against that workspace's grant, under
//            none it is answered as written (normalised) without touching
//            the disk.
//
// `settings` is the store's merged settings; the workspaces are its
// "externalAgentActivity"."workspaces" entries ("rootPath", "status"). A
// folder on disk is only ever looked at through a lease of `access`, and
// the lease ends before this returns.
//
// Answers {"path": the canonical path} or {"path": null} for a refusal;
// never throws. A grant that cannot be acquired is logged to `diagnostics`
// as "workspace.canonicalize_failed" (level "warn", stage = the intent) and
// takes the failure-reporting path of `reporting`. Main thread only.
JSONValue canonicalizeWorkspace(std::string_view rootPath, std::string_view intent, const JSONValue& settings,
                                NativeDirectoryAccess& access, const RuntimeLogSink& diagnostics,
                                NativeObservability::State& reporting = NativeObservability::state());

// The bound profile's folder, for the device host and the application:
// `activeProfileRoot` while connected. Throws the NativeError
// "engine-profile-not-ready" (no code) before a backend is bound.
std::filesystem::path requireBusinessProfile(bool isConnected,
                                             const std::optional<std::filesystem::path>& activeProfileRoot);

}  // namespace kw
