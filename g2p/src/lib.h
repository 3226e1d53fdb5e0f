// The four functions libkelwick_g2p exports. Callers load the library at run
// time and bind these names; the declarations say what they bind.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kw_g2p_handle kw_g2p_handle;

// The configuration text (a voice configuration with "phoneme_id_map") and
// the two pinyin dictionary files. NULL on any failure.
kw_g2p_handle* kw_g2p_create(const char* config_json, const char* pinyin_single_path,
                             const char* pinyin_phrases_path);
// The output document for one utterance, or NULL. Release it with
// kw_g2p_free_string; it outlives the handle.
char* kw_g2p_encode(kw_g2p_handle* handle, const char* text, const char* lang);
void kw_g2p_free_string(char* s);
void kw_g2p_destroy(kw_g2p_handle* handle);

#ifdef __cplusplus
}
#endif
