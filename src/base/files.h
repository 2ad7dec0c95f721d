#pragma once
// File access with error texts that name the operation and the path.

#include <string>

#include "base/status.h"

namespace airlatch::files {

/// The whole content of the file at `path`.
Result<std::string> readWhole(const std::string& path);

}  // namespace airlatch::files
