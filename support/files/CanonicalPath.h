#pragma once

#include <filesystem>

namespace kw {

// The one spelling of a folder that two names of it share: absolute (a
// relative path is taken from the working folder), the symbolic links of the
// part that exists resolved, and ".", ".." and repeated or trailing
// separators removed from the rest, so that a folder that does not exist yet
// still compares with its later self. Never fails: where the file system
// cannot be asked (a component without search permission), the path is
// normalised as written.
std::filesystem::path canonicalPath(const std::filesystem::path& path);

// `path` made absolute and normalised as written, without asking the file
// system: the form a path has when it names no symbolic link.
std::filesystem::path lexicalPath(const std::filesystem::path& path);

}  // namespace kw
