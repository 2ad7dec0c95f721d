/*
 * Sends the logger's output into an in-memory list for as long as the capture lives, so a test can
 * check an exact line with has() or a substring with mentions(). The sink lambda captures this, so
 * copying is deleted, and the destructor clears the sink with nullptr.
 */
#pragma once
// Collects the log lines written while it lives.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/logger.h"

namespace airlatch::testing {

class LogCapture {
 public:
  LogCapture() {
    // Appends and reads share mutex_, so lines logged from other threads are safe to collect;
    // lines() returns a copy under the lock, and has() and mentions() search that copy without
    // holding it.
    log::setSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { log::setSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has(const std::string& line) {
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  /// True when any line contains `part`.
  bool mentions(const std::string& part) {
    for (const auto& line : lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace airlatch::testing
