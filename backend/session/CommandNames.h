#pragma once

// The names of the dotted commands, spelled once for every part of the
// program that sends or serves one: the windows and the character stage
// send them, the store serves its own and the business commands, and the
// shell and the device host serve the local methods. A misspelt name is a
// compile error here, not a feature silently switched off. The names are
// the wire's own texts and never change.

namespace kw::command {

// The store's own commands: diagnostics, the coding-agent intake, the maker's
// account and updates, AI providers, webhooks, proactive deliveries, voice
// previews, export, sampling, artifacts and capture.
inline constexpr char diagnosticsLogs[] = "diagnostics.logs";
inline constexpr char integrationsStatus[] = "integrations.status";
inline constexpr char integrationsHooksRepair[] = "integrations.hooks.repair";
inline constexpr char integrationsTokenRotate[] = "integrations.token.rotate";
inline constexpr char integrationsWorkspace[] = "integrations.workspace";
inline constexpr char integrationsWorkspaceChoose[] = "integrations.workspace.choose";
inline constexpr char cloudStart[] = "cloud.start";
inline constexpr char cloudConfirm[] = "cloud.confirm";
inline constexpr char cloudConnect[] = "cloud.connect";
inline constexpr char cloudRefresh[] = "cloud.refresh";
inline constexpr char cloudRequestAccountDeletion[] = "cloud.requestAccountDeletion";
inline constexpr char cloudLogout[] = "cloud.logout";
inline constexpr char cloudState[] = "cloud.state";
inline constexpr char cloudGet[] = "cloud.get";
inline constexpr char appUpdateCheck[] = "app.update.check";
inline constexpr char appUpdateInstall[] = "app.update.install";
inline constexpr char appUpdateStatus[] = "app.update.status";
inline constexpr char providerConfigure[] = "provider.configure";
inline constexpr char providerResume[] = "provider.resume";
inline constexpr char integrationsWebhookTest[] = "integrations.webhook.test";
inline constexpr char integrationsWebhookResume[] = "integrations.webhook.resume";
inline constexpr char proactiveApprove[] = "proactive.approve";
inline constexpr char proactiveCancel[] = "proactive.cancel";
inline constexpr char activityCardComment[] = "activity.card.comment";
inline constexpr char voicePreview[] = "voice.preview";
inline constexpr char voicePreviewStop[] = "voice.preview.stop";
inline constexpr char voicePreviewStatus[] = "voice.preview.status";
inline constexpr char dataExport[] = "data.export";
inline constexpr char activitySamplingUpdate[] = "activity.sampling.update";
inline constexpr char activityArtifactOpenRemote[] = "activity.artifact.openRemote";
inline constexpr char activityArtifactOpenLocal[] = "activity.artifact.openLocal";
inline constexpr char permissionsProbe[] = "permissions.probe";
inline constexpr char activityEnsureScheduled[] = "activity.ensureScheduled";
inline constexpr char deviceCaptureHealth[] = "device.capture.health";

// The business commands of the bound session.
inline constexpr char characterRelationship[] = "character.relationship";
inline constexpr char characterHistory[] = "character.history";
inline constexpr char characterPatch[] = "character.patch";
inline constexpr char characterSpeech[] = "character.speech";
inline constexpr char settingsGet[] = "settings.get";
inline constexpr char settingsUpdate[] = "settings.update";
inline constexpr char chatRecent[] = "chat.recent";
inline constexpr char chatHistory[] = "chat.history";
inline constexpr char chatSessions[] = "chat.sessions";
inline constexpr char chatDraftGet[] = "chat.draft.get";
inline constexpr char chatDraftSet[] = "chat.draft.set";
inline constexpr char memoryClear[] = "memory.clear";
inline constexpr char memoryForget[] = "memory.forget";
inline constexpr char memoryUndo[] = "memory.undo";

// The activity commands of the bound session.
inline constexpr char recapGenerate[] = "recap.generate";
inline constexpr char recapGet[] = "recap.get";
inline constexpr char activityReprocess[] = "activity.reprocess";
inline constexpr char activityDayReprocess[] = "activity.day.reprocess";
inline constexpr char activityNow[] = "activity.now";
inline constexpr char activityReview[] = "activity.review";
inline constexpr char activityChronicleTimeline[] = "activity.chronicle.timeline";
inline constexpr char activityBatchDetail[] = "activity.batch.detail";
inline constexpr char activityDayRange[] = "activity.day.range";
inline constexpr char activityCardHide[] = "activity.card.hide";
inline constexpr char activityWindowRemove[] = "activity.window.remove";
inline constexpr char activityOperationsReceipt[] = "activity.operations.receipt";
inline constexpr char mattersDays[] = "matters.days";
inline constexpr char mattersDistribution[] = "matters.distribution";
inline constexpr char mattersEnable[] = "matters.enable";
inline constexpr char mattersRename[] = "matters.rename";
inline constexpr char mattersMove[] = "matters.move";
inline constexpr char mattersMerge[] = "matters.merge";
inline constexpr char mattersUndoMerge[] = "matters.undoMerge";
inline constexpr char worklinesList[] = "worklines.list";
inline constexpr char worklinesDistribution[] = "worklines.distribution";
inline constexpr char worklinesRename[] = "worklines.rename";
inline constexpr char worklinesMove[] = "worklines.move";

// Host methods: served by the program's shell, in this order.
inline constexpr char windowShowPet[] = "window.showPet";
inline constexpr char windowHidePet[] = "window.hidePet";
inline constexpr char windowShowWorkbench[] = "window.showWorkbench";
inline constexpr char windowPreviewMood[] = "window.previewMood";
inline constexpr char windowClearPreview[] = "window.clearPreview";
inline constexpr char windowState[] = "window.state";
inline constexpr char windowParamCatalog[] = "window.param.catalog";
inline constexpr char windowParamAction[] = "window.param.action";
inline constexpr char windowParamNotes[] = "window.param.notes";
inline constexpr char windowParamNoteSave[] = "window.param.note.save";
inline constexpr char debugMotion[] = "debug.motion";
// ("diagnostics.logs", above, is served by the store before the shell.)
inline constexpr char logsClear[] = "logs.clear";
inline constexpr char logsReveal[] = "logs.reveal";
inline constexpr char logsExport[] = "logs.export";
inline constexpr char profileReveal[] = "profile.reveal";
inline constexpr char dataChooseImport[] = "data.chooseImport";
inline constexpr char dataChooseExport[] = "data.chooseExport";
inline constexpr char integrationsWorkspaceCanonicalize[] = "integrations.workspace.canonicalize";
inline constexpr char appInfo[] = "app.info";
inline constexpr char appQuit[] = "app.quit";
inline constexpr char appRelaunch[] = "app.relaunch";

// Device methods: served by the device host, in this order.
inline constexpr char permissionsGet[] = "permissions.get";
inline constexpr char permissionsStatus[] = "permissions.status";
inline constexpr char permissionsRequest[] = "permissions.request";
inline constexpr char permissionsOpen[] = "permissions.open";
inline constexpr char permissionsOpenSettings[] = "permissions.openSettings";
inline constexpr char voiceStop[] = "voice.stop";
inline constexpr char voiceRecordStart[] = "voice.record.start";
inline constexpr char voiceRecordStop[] = "voice.record.stop";
inline constexpr char voiceRecordCancel[] = "voice.record.cancel";
inline constexpr char windowLaunchAtLogin[] = "window.launchAtLogin";
inline constexpr char windowLaunchAtLoginStatus[] = "window.launchAtLogin.status";
inline constexpr char windowLaunchAtLoginOpen[] = "window.launchAtLogin.open";
inline constexpr char appOpenExternal[] = "app.openExternal";
inline constexpr char appReveal[] = "app.reveal";
inline constexpr char browserRead[] = "browser.read";
inline constexpr char deviceSystem[] = "device.system";
inline constexpr char deviceCapabilities[] = "device.capabilities";
inline constexpr char deviceCapture[] = "device.capture";
inline constexpr char activityPause[] = "activity.pause";

// Prefixes: every "cloud." name is the maker's account's, every "app.update."
// name the updater's; "activity.", "matters." and "worklines." answers may
// carry the ledger's revision.
inline constexpr char cloudPrefix[] = "cloud.";
inline constexpr char appUpdatePrefix[] = "app.update.";
inline constexpr char activityPrefix[] = "activity.";
inline constexpr char mattersPrefix[] = "matters.";
inline constexpr char worklinesPrefix[] = "worklines.";

// What the store asks of the voice preview when a preview must wait for the
// character's own speech.
inline constexpr char voicePreviewReject[] = "voice.preview.reject";

}  // namespace kw::command
