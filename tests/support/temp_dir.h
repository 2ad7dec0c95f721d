/*
 * Creates a unique directory under the system temp path with mkdtemp and removes the whole tree on
 * destruction, ignoring errors. file() only builds a path. write() also creates parent folders,
 * writes the bytes, and then sets the mode, which is owner read and write unless the caller passes
 * something else.
 */
#pragma once
// A fresh directory removed with everything in it at scope exit.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace airlatch::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "airlatch-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  /// Writes a file below the directory and returns its path.
  std::string write(const std::string& name, const std::string& content,
                    std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write) const {
    auto target = path_ / name;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
    // The mode is applied after writing, so a file written with owner_all can then be run as a
    // script, as the startup tests' fake tools are.
    std::filesystem::permissions(target, mode);
    return target.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace airlatch::testing
