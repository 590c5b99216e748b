// Reading a directory's entries, with the directory's stream closed on every
// way out.
#pragma once

#include <functional>
#include <string>

// Calls `visit` with the name of each entry of `directory` (empty for the
// current one), "." and ".." included, in the directory's own order. False
// when the directory cannot be opened; `visit` is not called then.
bool ForEachDirectoryEntry(const std::string& directory, const std::function<void(const char* name)>& visit);
