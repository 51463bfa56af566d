// Directories of the host.
#pragma once

#include <string>
#include <vector>

namespace platform {

bool isDirectory(const std::string& path);
// Creates the directory (its parent must exist); true when it exists
// afterwards.
bool makeDirectory(const std::string& path);
// Creates the directory and its missing parents; true when it exists
// afterwards.
bool makeDirectories(const std::string& path);
// The names of the regular files in a directory, in the host's directory
// order; empty when it cannot be read (then `err`, when given, is the errno:
// ENOENT for a missing directory; 0 when it was read).
std::vector<std::string> listFiles(const std::string& dir, int* err = nullptr);
// Whether a new file can be created in the directory: it exists and a
// probe file could be made there (and is removed again).
bool canCreateIn(const std::string& dir);

}  // namespace platform
