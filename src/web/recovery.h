#pragma once

#include "web/http.h"

namespace airlatch::web {

/// Runs `handler` so that any exception escaping it is logged as
/// "PANIC in Handler <path>: <what>" and answered with a plain-text 500.
HttpHandler recoveryMiddleware(HttpHandler handler);

}  // namespace airlatch::web
