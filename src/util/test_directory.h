// A fixture for the file tests: each test runs in a fresh temporary
// directory, which is made current, and the old current directory is
// restored and the temporary one removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class InTemporaryDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDirectory_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "quabbler-util-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    std::filesystem::current_path(directory_);
  }

  void TearDown() override {
    std::filesystem::current_path(oldDirectory_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  static void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static std::string ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const std::filesystem::path& Directory() const { return directory_; }

 private:
  std::filesystem::path oldDirectory_;
  std::filesystem::path directory_;
};
