#include "door/reason.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "door/drop_file.h"
#include "util/file.h"
#include "util/text.h"

namespace {

// The name as the sysop finds it on disk: the spelling the door would open,
// from the root, so that it reads the same whatever the board's directory.
std::string FullPath(const std::string& name) {
  if (name.empty()) return name;
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(ResolveFileName(name), failed);
  return failed ? name : absolute.lexically_normal().string();
}

}  // namespace

std::string SystemReason(const std::string& name) {
  const int error = errno;
  return NamedReason(name, error != 0 ? std::strerror(error) : "failed");
}

std::string NamedReason(const std::string& name, const std::string& why) {
  return FullPath(name) + ": " + why;
}

std::string ReasonLine(const std::string& reason) {
  if (reason.empty()) return reason;
  return CutText(reason + " (node " + DecimalText(DropInfo.Node) + ")");
}
