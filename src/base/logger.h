#pragma once
// The process-wide log: every line goes to standard error with the local-time prefix
// "YYYY/MM/DD HH:MM:SS ", in one write, from any thread. Tests can divert the lines.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace airlatch::log {

/// Writes one log line (a line feed is added).
void line(std::string_view text);

/// Formats with {fmt} and writes one log line.
template <typename... Args>
void print(fmt::format_string<Args...> format, Args&&... args) {
  line(fmt::format(format, std::forward<Args>(args)...));
}

/// Receives each line's text, without prefix or line feed. Used by tests.
using Sink = std::function<void(std::string_view)>;

/// Replaces where lines go; an empty sink restores standard error. Not for use while
/// other threads log.
void setSink(Sink sink);

}  // namespace airlatch::log
