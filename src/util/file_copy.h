// Copying a file to another name or into a directory.
#pragma once

#include <string>

// Why the last CopyFile failed; empty after a success.
extern std::string CopyError;

bool CopyFile(const std::string& source, const std::string& target);
bool DirExists(const std::string& path);
