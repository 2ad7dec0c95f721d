#pragma once
// File access with error texts that name the operation and the path.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/status.h"

namespace airlatch::files {

/// Writes all of `data` to `fd`, retrying after interruptions and short writes. False on
/// failure, with errno set.
bool writeAll(int fd, std::string_view data);

/// The whole content of the file at `path`.
Result<std::string> readWhole(const std::string& path);

/// Replaces whatever stands at `path` (a file or a symbolic link, which is never followed)
/// with a new file holding `content` with exactly `mode`. The file is made beside the path
/// under a fresh name, never with wider permissions than `mode`, and renamed over the path.
Status replaceFile(const std::string& path, std::string_view content, mode_t mode);

/// Writes `content` over the file at `path` in place: an existing file keeps its owner and
/// mode, a missing one is created with `createMode`.
Status rewriteInPlace(const std::string& path, std::string_view content, mode_t createMode);

}  // namespace airlatch::files
