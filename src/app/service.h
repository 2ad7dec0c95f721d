#pragma once
// Start-up in its fixed order: flags, -version, configuration, Wi-Fi country, template.

#include <string>
#include <vector>

namespace airlatch {

/// Runs the service with the whole argument vector (program name first) and returns the
/// process's exit status.
int runService(const std::vector<std::string>& argv);

}  // namespace airlatch
