/*
 * Implements request-path cleaning, escaping of redirect targets, and the Router that cleans a
 * path, redirects where needed and dispatches to the longest matching pattern.
 */
#include "web/router.h"

#include "base/text.h"

namespace airlatch::web {

std::string cleanPath(const std::string& path) {
  if (path.empty()) return "/";
  std::vector<std::string_view> kept;
  for (std::string_view element : text::split(path, '/')) {
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(element);
  }
  std::string cleaned = "/";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) cleaned += "/";
    cleaned += kept[i];
  }
  // For example, "/a/./b/../c/" splits into "", "a", ".", "b", "..", "c", "". That keeps a and c,
  // joins them to "/a/c", and gets its trailing slash back: "/a/c/".
  if (path.back() == '/' && cleaned != "/") cleaned += "/";
  return cleaned;
}

std::string escapePath(const std::string& path) {
  static constexpr std::string_view kKept =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/";
  return text::percentEncode(path, kKept);
}

void Router::handle(std::string pattern, HttpHandler handler) {
  routes_.push_back({std::move(pattern), std::move(handler)});
}

const Router::Route* Router::match(const std::string& path) const {
  const Route* best = nullptr;
  for (const auto& route : routes_) {
    bool prefix = route.pattern.back() == '/';
    bool matches = prefix ? path.starts_with(route.pattern) : path == route.pattern;
    // A longer pattern beats a shorter one; "/static/x" matches both "/" and "/static/" and goes
    // to "/static/".
    if (matches && (!best || route.pattern.size() > best->pattern.size())) best = &route;
  }
  return best;
}

void Router::serve(HttpResponse& response, const HttpRequest& request) const {
  auto withQuery = [&](const std::string& path) {
    return request.query.empty() ? escapePath(path) : escapePath(path) + "?" + request.query;
  };
  std::string cleaned = cleanPath(request.path);
  if (cleaned != request.path) {
    redirect(response, request, withQuery(cleaned), 301);
    return;
  }
  bool exact = false;
  for (const auto& route : routes_) exact = exact || route.pattern == request.path;
  for (const auto& route : routes_) {
    // For example, with "/static/" registered and no exact "/static" route, a request for
    // "/static" is redirected to "/static/" with its query kept.
    if (!exact && route.pattern == request.path + "/") {
      redirect(response, request, withQuery(route.pattern), 301);
      return;
    }
  }
  if (const Route* route = match(request.path)) {
    route->handler(response, request);
    return;
  }
  plainTextError(response, 404, "404 page not found");
}

}  // namespace airlatch::web
