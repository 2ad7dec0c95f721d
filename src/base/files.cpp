/*
 * Wraps POSIX file calls so that each failure becomes a Status reading "operation path: system
 * error text". readWhole reads until end of file, replaceFile writes a temporary sibling and
 * renames it over the path, and rewriteInPlace truncates and writes the existing file. Both
 * writers send their content through writeAll, which loops until every byte is out.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace airlatch::files {
namespace {

Status failure(const char* operation, const std::string& path, int error) {
  return Status::error(std::string(operation) + " " + path + ": " + std::strerror(error));
}

}  // namespace

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write leaves the rest in `data`, so the loop writes again from where the last write
    // stopped.
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

Result<std::string> readWhole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure("open", path, errno);
  std::string content;
  char buffer[8192];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      content.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // errno is saved before close, which may change it.
      int error = errno;
      ::close(fd);
      return failure("read", path, error);
    }
  }
  ::close(fd);
  return content;
}

Status replaceFile(const std::string& path, std::string_view content, mode_t mode) {
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // created with mode 0600
  if (fd < 0) return failure("open", path, errno);
  // Captures errno first, because close and unlink may overwrite it, then removes the half-written
  // temporary so nothing is left beside the path.
  auto abandon = [&](const char* operation) {
    int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return failure(operation, path, error);
  };
  // fchmod is not reduced by the umask, so the file ends with exactly `mode` before any content is
  // written.
  if (::fchmod(fd, mode) != 0) return abandon("chmod");
  if (!writeAll(fd, content)) return abandon("write");
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return failure("close", path, error);
  }
  // rename replaces the directory entry itself, so a symbolic link at the path is swapped out and
  // its target is left untouched.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return failure("rename", path, error);
  }
  return Status::ok();
}

Status rewriteInPlace(const std::string& path, std::string_view content, mode_t createMode) {
  // O_TRUNC keeps the same inode, which is why an existing file's owner and mode survive;
  // createMode applies only when O_CREAT makes a new file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, createMode);
  if (fd < 0) return failure("open", path, errno);
  if (!writeAll(fd, content)) {
    int error = errno;
    ::close(fd);
    return failure("write", path, error);
  }
  if (::close(fd) != 0) return failure("close", path, errno);
  return Status::ok();
}

}  // namespace airlatch::files
