/*
 * Checks staticFilesHandler, which serves an EmbeddedTree under /static/, and recoveryMiddleware,
 * which turns an exception escaping a handler into a plain 500 answer and one log line.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/log_capture.h"
#include "web/recovery.h"
#include "web/static_files.h"

namespace airlatch::web {
namespace {

EmbeddedTree sampleTree() {
  return EmbeddedTree({{"templates/default/index.html", "<p>{{.Message}}</p>"},
                       {"templates/default/setup.sh", "#!/bin/bash\n"},
                       {"templates/default/template.json", "{}"},
                       {"templates/lumenboard/status.html", "<b>status</b>"},
                       {"templates/README.md", "# Templates"}});
}

// Calls the handler directly. The raw path defaults to the decoded path unless a differing raw
// form is given.
HttpResponse get(const EmbeddedTree& tree, const std::string& path, std::string raw = {}) {
  HttpResponse response;
  staticFilesHandler(tree)(response,
                           HttpRequest{"GET", path, raw.empty() ? path : raw, "", {}, {}, {}});
  return response;
}

TEST(StaticFiles, ServesTheTreeAndNothingElse) {
  EmbeddedTree tree = sampleTree();
  // A directory with index.html serves that page, and one without it gets a generated HTML
  // listing. A decoded path under /static/ whose raw form lies outside the prefix is refused. The
  // NUL case is 29 bytes: the 27-byte path plus a NUL and "x".
  struct Case {
    const char* name;
    std::string path, raw;
    int status;
    std::string bodyStart, contentType;
  } cases[] = {
      {"page source", "/static/templates/default/index.html", "", 200, "<p>{{.Message}}</p>",
       "text/html; charset=utf-8"},
      {"directory index", "/static/templates/default/", "", 200, "<p>{{.Message}}</p>",
       "text/html; charset=utf-8"},
      {"script", "/static/templates/default/setup.sh", "", 200, "#!/bin/bash", ""},
      {"json", "/static/templates/default/template.json", "", 200, "{}", "application/json"},
      {"root listing", "/static/", "", 200, "<!doctype html>", "text/html; charset=utf-8"},
      {"listing without index", "/static/templates/lumenboard/", "", 200, "<!doctype html>", ""},
      {"missing", "/static/none", "", 404, "404 page not found\n", "text/plain; charset=utf-8"},
      {"climbing out", "/static/../../etc/passwd", "", 404, "404 page not found\n", ""},
      {"encoded dots", "/static/%2e%2e/%2e%2e/etc/passwd", "", 404, "404 page not found\n", ""},
      {"raw path outside the prefix", "/static/templates/README.md",
       "/%73tatic/templates/README.md", 404, "404 page not found\n", ""},
      {"NUL", std::string("/static/templates/README.md\0x", 29), "", 404, "404 page not found\n",
       ""},
      {"directory without slash", "/static/templates", "", 301, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponse response = get(tree, c.path, c.raw);
    EXPECT_EQ(response.status, c.status);
    // rfind at position 0 checks only the body's start; an empty bodyStart matches any body.
    EXPECT_EQ(response.body.rfind(c.bodyStart, 0), 0u) << response.body;
    // Content-Type is compared only where the case names one.
    if (!c.contentType.empty()) {
      EXPECT_EQ(response.header("Content-Type"), c.contentType);
    }
  }
  HttpResponse listing = get(tree, "/static/");
  EXPECT_NE(listing.body.find("<a href=\"templates/\">templates/</a>"), std::string::npos);
  // A directory asked for without a slash is redirected with a relative Location.
  EXPECT_EQ(get(tree, "/static/templates").header("Location"), "templates/");
}

// The partial body written before the throw is replaced. The log line names the request path and
// the exception message.
TEST(Recovery, TurnsAnEscapedFailureIntoA500) {
  testing::LogCapture log;
  HttpHandler failing = recoveryMiddleware([](HttpResponse& response, const HttpRequest&) {
    response.body = "half";
    throw std::runtime_error("boom");
  });
  HttpResponse response;
  failing(response, HttpRequest{"GET", "/scan", "/scan", "", {}, {}, {}});
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "Internal Server Error\n");
  EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"PANIC in Handler /scan: boom"});

  // A handler that does not throw passes through unchanged.
  HttpHandler fine = recoveryMiddleware([](HttpResponse& r, const HttpRequest&) { r.body = "ok"; });
  HttpResponse good;
  fine(good, HttpRequest{});
  EXPECT_EQ(good.body, "ok");
}

}  // namespace
}  // namespace airlatch::web
