#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"

namespace kwtest {

// A program of ours (or of the system) run as a child process, with its
// standard output on a pipe the test reads line by line. Ended with
// SIGTERM, by its process id, when the run is destroyed.
class ProgramRun {
 public:
  // `environment` entries ("NAME=value") replace or add to this process's
  // environment.
  ProgramRun(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of standard output; none at its end or after the wait.
  std::optional<std::string> line(int timeoutMs);
  // Reads JSON lines until one satisfies `match` and returns it; every
  // line read is appended to `seen`. None at the end of the output or when
  // `timeoutMs` passes first.
  std::optional<kw::JSONValue> lineWhere(const std::function<bool(const kw::JSONValue&)>& match, int timeoutMs,
                                         std::vector<kw::JSONValue>* seen = nullptr);
  // The exit status (or 128 + signal) once it has ended.
  std::optional<int> wait(int timeoutMs);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  bool reaped_ = false;
};

// The environment with `changes` ("NAME=value") applied.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes);

}  // namespace kwtest
