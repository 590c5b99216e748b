// A fresh temporary directory, made current for the object's life: the
// directory current before is made current again, and the temporary one
// removed with everything in it, at the end. For the tests and benchmarks,
// since the program writes its files where it stands.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchDirectory {
 public:
  // The directory is made in the temporary directory (TMPDIR, or /tmp), its
  // name `prefix` and six random characters.
  explicit ScratchDirectory(const std::string& prefix) {
    std::error_code noTemp;
    std::filesystem::path temp = std::filesystem::temp_directory_path(noTemp);
    if (noTemp) temp = "/tmp";
    std::string pattern = (temp / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return;
    home_ = std::filesystem::current_path();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }

  ~ScratchDirectory() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(home_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // False when no directory could be made (the current one is then unchanged).
  bool Made() const { return !path_.empty(); }

 private:
  std::filesystem::path home_;
  std::filesystem::path path_;
};
