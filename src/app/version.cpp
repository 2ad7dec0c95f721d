/*
 * Defines the version text from the build-time AIRLATCH_VERSION setting.
 */
#include "app/version.h"

namespace airlatch {

const char* const kVersion = AIRLATCH_VERSION;

}  // namespace airlatch
