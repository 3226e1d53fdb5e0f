#pragma once

#include <cstdint>

// What the program keeps of one guardian it started: its pid and the four
// pipe ends on its side.
struct KWSharedSpawnResult {
  std::int32_t pid;
  std::int32_t input;   // write end of the helper's standard input
  std::int32_t output;  // read end of the helper's standard output
  std::int32_t errors;  // read end of the helper's standard error
  std::int32_t lease;   // write end of the lifeline (the guardian's descriptor 3)
};

// Starts the guardian at `guardian` with the argument vector guardian path,
// `directory`, then every entry of `arguments` (null-terminated, the helper's
// program path first). `environment` (null-terminated "NAME=value" entries)
// becomes the guardian's and so the helper's environment; null passes this
// process's. Returns 0, or the errno of the failing step; on failure every
// descriptor made for the attempt is closed.
//
// This process's signal dispositions are left as they are: writing to the
// input of a helper that has gone fails with EPIPE only in a program whose
// entry ignores SIGPIPE (kw::ignoreBrokenPipeSignal), as ours does. The
// guardian and helper start with SIGPIPE's default action.
int KWSharedSpawn(const char* guardian, const char* directory, char* const* arguments, char* const* environment,
                  KWSharedSpawnResult* result);
