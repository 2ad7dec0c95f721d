/*
 * Sends requests through a Router registered with the portal's patterns, each handler answering
 * with its own pattern. An exact pattern matches only its path, /static/ matches its whole
 * subtree, and any other clean path falls to "/". An unclean path gets a 301 to its cleaned form
 * with the query re-appended. /static without its slash is redirected to /static/.
 */
#include "web/router.h"

#include <gtest/gtest.h>

namespace airlatch::web {
namespace {

Router portalRouter() {
  Router router;
  for (std::string pattern : {"/", "/scan", "/connect", "/status", "/api/networks", "/api/connect",
                              "/api/status", "/api/execute-script", "/static/"}) {
    router.handle(pattern, [pattern](HttpResponse& response, const HttpRequest&) {
      response.body = pattern;
    });
  }
  return router;
}

TEST(Router, RoutesLikeTheMux) {
  struct Case {
    const char* path;
    std::string query;
    int status;
    std::string handlerOrLocation;
  } cases[] = {
      {"/", "", 200, "/"},
      {"/generate_204", "", 200, "/"},
      {"/hotspot-detect.html", "", 200, "/"},
      {"/scan", "", 200, "/scan"},
      {"/scan/", "", 200, "/"},
      {"/scan/x", "", 200, "/"},
      {"/api/status/x", "", 200, "/"},
      {"/status", "x=1", 200, "/status"},
      {"/static/x", "", 200, "/static/"},
      {"/static/", "", 200, "/static/"},
      {"/static", "", 301, "/static/"},
      {"/static", "a=1", 301, "/static/?a=1"},
      {"/a/../status", "", 301, "/status"},
      {"/static/../x", "", 301, "/x"},
      {"//x", "", 301, "/x"},
      {"/a/./b", "q=1", 301, "/a/b?q=1"},
      {"/a/b/", "", 200, "/"},
      {"/..", "", 301, "/"},
      {"/a b", "", 200, "/"},
  };
  Router router = portalRouter();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Method, decoded path and raw path all come from the case, followed by the query; the
    // remaining fields stay empty.
    HttpRequest request{"GET", c.path, c.path, c.query, {}, {}, {}};
    HttpResponse response;
    router.serve(response, request);
    EXPECT_EQ(response.status, c.status);
    // A redirect is checked by its Location and its small HTML link body; any other answer by the
    // handler's pattern.
    if (c.status == 301) {
      EXPECT_EQ(response.header("Location"), c.handlerOrLocation);
      EXPECT_EQ(response.body,
                "<a href=\"" + c.handlerOrLocation + "\">Moved Permanently</a>.\n\n");
    } else {
      EXPECT_EQ(response.body, c.handlerOrLocation);
    }
  }
}

// The redirect status holds for POST too, but only GET gets the HTML body.
TEST(Router, RedirectBodyOnlyForGet) {
  Router router = portalRouter();
  HttpRequest post{"POST", "/static", "/static", "", {}, {}, {}};
  HttpResponse response;
  router.serve(response, post);
  EXPECT_EQ(response.status, 301);
  EXPECT_EQ(response.body, "");
}

// An empty path becomes "/". Repeated slashes collapse, "." parts vanish, ".." cannot climb above
// the root, a trailing slash is kept, and percent-encoded dots are left untouched.
TEST(CleanPath, GoRules) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", "/"},
               {"/", "/"},
               {"/a/", "/a/"},
               {"/a//b", "/a/b"},
               {"/a/./b/", "/a/b/"},
               {"/a/../../b", "/b"},
               {"/%2e%2e", "/%2e%2e"},
               {"/./", "/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cleanPath(c.in), c.out);
  }
}

}  // namespace
}  // namespace airlatch::web
