#include "platform/posix_kept_lines.h"

namespace platform {

std::vector<std::string> WrapBetweenWords(const std::string& line, std::size_t width) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  while (width > 0 && line.size() - at > width) {
    // The last blank that leaves the row at most `width` long.
    const std::size_t blank = line.rfind(' ', at + width);
    std::size_t end = blank != std::string::npos && blank > at ? blank : at + width;
    std::size_t next = end;
    while (end > at && line[end - 1] == ' ') --end;
    if (end == at) end = next = at + width;  // nothing but blanks before it
    rows.push_back(line.substr(at, end - at));
    while (next < line.size() && line[next] == ' ') ++next;
    at = next;
  }
  if (at < line.size() || rows.empty()) rows.push_back(line.substr(at));
  return rows;
}

}  // namespace platform
