#pragma once

// The client rules with C linkage. Each call takes a NUL-terminated UTF-8
// JSON text and returns a new NUL-terminated text that the caller releases
// with client_rules_release. A null result means a fault of the library,
// whose message client_rules_last_fault gives on the same thread.

#ifdef __cplusplus
extern "C" {
#endif

char* chat_step(const char* input);
char* text_rules(const char* input);
void client_rules_release(char* text);
const char* client_rules_last_fault(void);

#ifdef __cplusplus
}
#endif
