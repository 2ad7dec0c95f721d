#include "web/recovery.h"

#include <exception>

#include "base/logger.h"

namespace airlatch::web {

HttpHandler recoveryMiddleware(HttpHandler handler) {
  return [handler = std::move(handler)](HttpResponse& response, const HttpRequest& request) {
    std::string failure;
    try {
      handler(response, request);
      return;
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown exception";
    }
    log::print("PANIC in Handler {}: {}", request.path, failure);
    // Answers are sent only after the handler returns, so the status can still change.
    response = HttpResponse{};
    plainTextError(response, 500, "Internal Server Error");
  };
}

}  // namespace airlatch::web
