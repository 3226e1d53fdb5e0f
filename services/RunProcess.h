#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/async/Executor.h"
#include "support/async/Task.h"

namespace kw {

// Runs one helper program to its end under the process guardian, with a
// time limit, and turns a non-zero exit or an overrun into an error for the
// user. The helper gets no input and its output is read only so that it
// never blocks on a full pipe (a caller that needs results has it write
// files): one reader thread drains both streams in 4,096-byte reads and
// drops them.
//
// `executable`: the helper's path; `arguments`: its arguments without that
// path; `timeout`: seconds from the start, anything under 0.001 counting as
// 0.001; `guardianExecutable`: the guardian's path; `environment`: the
// helper's complete environment, passed on unchanged. The helper runs in
// this process's working folder. The task polls the guardian every 10 ms on
// the executor it is awaited on (await it from the worker pool); the final
// reaping and the reader's end run on `worker`.
//
// Throws the guardian's spawn error (PosixError) as it comes; NativeError
// "%@ failed (%@)." with the helper's file name and its status (128 plus
// the signal for one ended by a signal, 125 for one the guardian could not
// start) or "%@ timed out."; CancellationError when the task is cancelled.
// After any failure while the helper ran, the error comes only once the
// guardian has been reaped, which happens after the helper's whole process
// group is gone.
Task<void> runProcess(std::string executable, std::vector<std::string> arguments, double timeout,
                      std::string guardianExecutable, std::map<std::string, std::string> environment,
                      Executor& worker);
Task<void> runProcess(std::string executable, std::vector<std::string> arguments, double timeout,
                      std::string guardianExecutable, std::map<std::string, std::string> environment);

}  // namespace kw
