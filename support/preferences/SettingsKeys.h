#pragma once

// The keys of the settings document, spelled once for every part of the
// program that writes or reads one: the windows and the character stage
// send a patch by these names, the store routes each key to its owner (the
// local preferences file or the backend's settings document) and publishes
// the merged document, and the shell, the stage and the surface read it. A
// misspelt key is a compile error here, not a setting silently ignored. The
// keys are the documents' own texts and never change.

namespace kw::settingsKey {

// Kept only on this machine, in "preferences.json".
inline constexpr char captureExcludedApplications[] = "captureExcludedApplications";
inline constexpr char quietUntil[] = "quietUntil";
inline constexpr char quietAutomaticEnabled[] = "quietAutomaticEnabled";
inline constexpr char musicListeningEnabled[] = "musicListeningEnabled";
inline constexpr char debug[] = "debug";
inline constexpr char scale[] = "scale";
inline constexpr char ttsVolume[] = "ttsVolume";
inline constexpr char brannockVisible[] = "brannockVisible";
inline constexpr char openWorkspaceOnLaunch[] = "openWorkspaceOnLaunch";
inline constexpr char alwaysOnTop[] = "alwaysOnTop";
inline constexpr char followMouse[] = "followMouse";
inline constexpr char motionSystemEnabled[] = "motionSystemEnabled";
inline constexpr char voiceHotkeyEnabled[] = "voiceHotkeyEnabled";
inline constexpr char speechOutputMode[] = "speechOutputMode";
inline constexpr char voiceHotkey[] = "voiceHotkey";
inline constexpr char voiceLanguage[] = "voiceLanguage";
inline constexpr char voiceTimeoutMs[] = "voiceTimeoutMs";
inline constexpr char localWhisperBinaryPath[] = "localWhisperBinaryPath";
inline constexpr char localWhisperModelPath[] = "localWhisperModelPath";
inline constexpr char localWhisperExtraArgs[] = "localWhisperExtraArgs";

// Product analytics' own fields, kept in the same file but never part of a
// patch.
inline constexpr char analyticsInstallId[] = "analyticsInstallId";
inline constexpr char analyticsLastActiveDay[] = "analyticsLastActiveDay";

// Members of "debug": screen sampling, kept locally.
inline constexpr char activitySamplingEnabled[] = "activitySamplingEnabled";
inline constexpr char activitySamplingIntervalSeconds[] = "activitySamplingIntervalSeconds";
inline constexpr char activityAutoOrganizeIntervalMinutes[] = "activityAutoOrganizeIntervalMinutes";
inline constexpr char activitySamplingArtifactMode[] = "activitySamplingArtifactMode";
inline constexpr char activitySamplingArtifactRetentionDays[] = "activitySamplingArtifactRetentionDays";
inline constexpr char activitySamplingMinTextDeltaRatio[] = "activitySamplingMinTextDeltaRatio";
// Members of "debug" that callers set there but that belong to the backend's
// document ("activity"."semanticAnalysisEnabled", "reflection"."enabled").
inline constexpr char activitySemanticAnalysisEnabled[] = "activitySemanticAnalysisEnabled";
inline constexpr char userProfileReflectionEnabled[] = "userProfileReflectionEnabled";

// Kept in the backend's settings document.
inline constexpr char uiLanguage[] = "uiLanguage";
inline constexpr char timeZone[] = "timeZone";
inline constexpr char proactive[] = "proactive";
inline constexpr char activity[] = "activity";
inline constexpr char reflection[] = "reflection";
// Members: the switch of "proactive", "reflection" and
// "externalAgentActivity", and the analysis switch of "activity".
inline constexpr char enabled[] = "enabled";
inline constexpr char semanticAnalysisEnabled[] = "semanticAnalysisEnabled";

// Each patched alone and published by the service the store keeps for it:
// the AI model configuration (its provider, model and address are
// published beside the routing), the observation webhook and the
// coding-agent intake (whose members are "enabled" and "notifyWaits").
inline constexpr char modelRouting[] = "modelRouting";
inline constexpr char aiProvider[] = "aiProvider";
inline constexpr char aiModel[] = "aiModel";
inline constexpr char aiBaseURL[] = "aiBaseURL";
inline constexpr char agentObservationWebhook[] = "agentObservationWebhook";
inline constexpr char externalAgentActivity[] = "externalAgentActivity";
inline constexpr char notifyWaits[] = "notifyWaits";

// Published by the store beside the settings: the first-run record.
inline constexpr char onboarding[] = "onboarding";

}  // namespace kw::settingsKey
