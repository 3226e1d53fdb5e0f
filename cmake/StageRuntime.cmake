# Writes the runtime folder the kelwick program runs from (see
# docs/runtime-layout.md): the presentation resources with the voice
# catalog and a generated "presentation.json" naming each file it checks by
# its SHA-256 digest, the voice compatibility file, the guardian and the
# text recognition helper.
#   cmake -DPRESENTATION=<dir> -DRUNTIME=<dir> -DSOURCE=<repo> -DGUARDIAN=<file> -DOCR_HELPER=<file>
#         -P StageRuntime.cmake
set(resources ${RUNTIME}/resources)
file(MAKE_DIRECTORY ${resources}/voices ${RUNTIME}/native-voice ${RUNTIME}/bin)
# The character's pictures (the mood heads, the first-run sprites) go with
# the model: the windows draw them from the presentation folder.
file(COPY ${PRESENTATION}/models ${PRESENTATION}/pet-body ${PRESENTATION}/images DESTINATION ${resources})
# The coding agents' hook script, which the program copies into its hook
# folder.
file(COPY ${SOURCE}/resources/agent-hooks DESTINATION ${resources})
file(COPY_FILE ${SOURCE}/resources/runtime/voices.json ${resources}/voices/voices.json ONLY_IF_DIFFERENT)
file(COPY_FILE ${SOURCE}/resources/voices/placeholder.wav ${resources}/voices/placeholder.wav ONLY_IF_DIFFERENT)
file(COPY_FILE ${SOURCE}/resources/runtime/voice-compat.json ${RUNTIME}/native-voice/voice-compat.json
     ONLY_IF_DIFFERENT)
file(COPY_FILE ${GUARDIAN} ${RUNTIME}/bin/kelwick-engine-guardian ONLY_IF_DIFFERENT)
file(COPY_FILE ${OCR_HELPER} ${RUNTIME}/bin/kelwick-ocr-helper ONLY_IF_DIFFERENT)

file(READ ${resources}/models/tolvar/model-manifest.json model)
string(JSON id GET "${model}" id)
file(SHA256 ${resources}/models/tolvar/model-manifest.json model_hash)
file(SHA256 ${resources}/voices/voices.json catalog_hash)
file(SHA256 ${RUNTIME}/native-voice/voice-compat.json compat_hash)
file(SHA256 ${resources}/models/tolvar/tolvar.rig.json settings_hash)
# The version names this exact set of files.
string(SHA256 version "${model_hash}${catalog_hash}${compat_hash}${settings_hash}")
set(manifest "{\n  \"id\": \"${id}_ondi_native\",\n  \"renderer\": \"rig\",\n  \"modelManifestHash\": \"${model_hash}\",\n  \"voiceCatalogHash\": \"${catalog_hash}\",\n  \"voiceCompatibilityHash\": \"${compat_hash}\",\n  \"version\": \"${version}\"\n}\n")
file(CONFIGURE OUTPUT ${resources}/presentation.json CONTENT "${manifest}")
