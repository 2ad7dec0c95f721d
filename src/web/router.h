#pragma once
// Routes requests by path alone, the way Go's ServeMux does: paths with "." or ".."
// elements or doubled slashes are redirected (301) to their cleaned form, exact patterns
// take only their own path, patterns ending in "/" take every path below them (the longest
// wins), and a prefix pattern named without its slash is redirected to it. With "/" among
// the patterns the router never answers 404 itself.

#include <string>
#include <vector>

#include "web/http.h"

namespace airlatch::web {

/// Go's path cleaning for request paths: rooted, no "." or ".." elements, no doubled
/// slashes, a trailing slash kept.
std::string cleanPath(const std::string& path);

/// Percent-encodes what may not stand in a URL path (for Location headers).
std::string escapePath(const std::string& path);

class Router {
 public:
  /// Patterns are matched in registration order only for ties, which cannot occur.
  void handle(std::string pattern, HttpHandler handler);
  void serve(HttpResponse& response, const HttpRequest& request) const;

 private:
  struct Route {
    std::string pattern;
    HttpHandler handler;
  };
  const Route* match(const std::string& path) const;

  std::vector<Route> routes_;
};

}  // namespace airlatch::web
