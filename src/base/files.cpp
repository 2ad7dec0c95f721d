#include "base/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace airlatch::files {
namespace {

Status failure(const char* operation, const std::string& path, int error) {
  return Status::error(std::string(operation) + " " + path + ": " + std::strerror(error));
}

}  // namespace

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
      int error = errno;
      ::close(fd);
      return failure("read", path, error);
    }
  }
  ::close(fd);
  return content;
}

}  // namespace airlatch::files
