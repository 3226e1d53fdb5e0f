#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "support/base/NativeError.h"

namespace kw {

// A file of the profile that the program cannot use as it stands, and that
// will stop the same step at every start until the user fixes or removes
// it. Nothing else tells the user which file that is, so the message names
// the file, says what is wrong with it and what to do:
// "native-client/preferences.json is damaged (line 3, column 5): fix or
// remove it". The code names the file too ("invalid_local_preferences"),
// for the logs and reports, which never carry the message.
class LocalFileError : public NativeError {
 public:
  LocalFileError(std::string code, std::string file, std::string_view problem, std::string_view remedy)
      : NativeError(file + " " + std::string(problem) + ": " + std::string(remedy), std::move(code)),
        file_(std::move(file)) {}

  // "<file> is damaged (<where>): fix or remove it".
  static LocalFileError damaged(std::string code, std::string file, std::string_view where) {
    return LocalFileError(std::move(code), std::move(file), "is damaged (" + std::string(where) + ")",
                          "fix or remove it");
  }

  // The file as the message names it.
  const std::string& file() const noexcept { return file_; }

  // How a message names a file of the profile: its folder and its name
  // ("native-client/preferences.json"), which finds it in the profile
  // without spelling out the user's home folder.
  static std::string shownName(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path().filename();
    return folder.empty() ? path.filename().string() : (folder / path.filename()).string();
  }

  std::string_view failureKind() const noexcept override { return "localfileerror"; }

 private:
  std::string file_;
};

}  // namespace kw
