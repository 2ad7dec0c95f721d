#pragma once

namespace airlatch {

/// The build's version text (a build-time setting).
extern const char* const kVersion;

}  // namespace airlatch
