/*
 * Sends each log line either to a test sink or to standard error with a local-time prefix. One
 * mutex guards the sink and serialises the writes, so setSink never races line and lines from
 * different threads never interleave.
 */
#include "base/logger.h"

#include "base/files.h"

#include <unistd.h>

#include <ctime>
#include <mutex>

namespace airlatch::log {
namespace {

std::mutex sinkMutex;
Sink currentSink;

std::string timestampPrefix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  size_t length = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(buffer, length);
}

}  // namespace

void line(std::string_view text) {
  std::lock_guard lock(sinkMutex);
  if (currentSink) {
    currentSink(text);
    return;
  }
  std::string entry = timestampPrefix();
  entry.append(text);
  entry.push_back('\n');
  files::writeAll(STDERR_FILENO, entry);
}

void setSink(Sink sink) {
  std::lock_guard lock(sinkMutex);
  currentSink = std::move(sink);
}

}  // namespace airlatch::log
