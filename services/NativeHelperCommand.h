#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kw {

// One helper program: its path, the arguments placed after it, and the
// variables added to the environment it inherits.
struct NativeHelperCommand {
  std::filesystem::path executable;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
};

}  // namespace kw
