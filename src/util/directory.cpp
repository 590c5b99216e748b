/*
 * Walks a directory's stream under an owning pointer, which closes it even when the visitor
 * throws.
 */
#include "util/directory.h"

#include <dirent.h>

#include <memory>

namespace {

struct DirectoryCloser {
  // unique_ptr skips its deleter for null, so a failed opendir never reaches closedir.
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool ForEachDirectoryEntry(const std::string& directory, const std::function<void(const char* name)>& visit) {
  const std::unique_ptr<DIR, DirectoryCloser> dir(::opendir(directory.empty() ? "." : directory.c_str()));
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir.get())) visit(entry->d_name);
  return true;
}
