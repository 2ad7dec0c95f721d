/*
 * Serves the compiled-in tree under "/static/". The handler strips the prefix and cleans the rest
 * into a tree path ("." for the root). It then acts on what the tree holds: a file is sent with a
 * content type chosen from its extension, and a directory is sent as its index.html or as a
 * generated list of links. A mismatch between a trailing slash and the entry's kind gets a
 * relative 301 redirect.
 */
#include "web/static_files.h"

#include <map>

#include "pages/page.h"
#include "web/router.h"

namespace airlatch::web {
namespace {

constexpr std::string_view kPrefix = "/static/";

std::string contentTypeFor(const std::string& name) {
  static const std::map<std::string, std::string> kTypes{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},
      {".sh", "text/x-shellscript; charset=utf-8"}};
  // Only the text after the last dot is looked up. For example, "a.min.js" gives ".js", and
  // unknown or missing extensions fall back to plain text.
  auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    auto found = kTypes.find(name.substr(dot));
    if (found != kTypes.end()) return found->second;
  }
  return "text/plain; charset=utf-8";
}

void notFound(HttpResponse& response) {
  plainTextError(response, 404, "404 page not found");
}

void serveFile(HttpResponse& response, const std::string& name, std::string_view content) {
  response.status = 200;
  response.setHeader("Content-Type", contentTypeFor(name));
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.body = std::string(content);
}

void serveListing(HttpResponse& response, const std::vector<EmbeddedTree::Entry>& entries) {
  std::string body =
      "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const auto& entry : entries) {
    std::string name = entry.name + (entry.isDirectory ? "/" : "");
    // The href is escaped first as a URL path and then as HTML; the shown name is escaped only as
    // HTML.
    body += "<a href=\"" + pages::escapeHtml(escapePath(name)) + "\">" + pages::escapeHtml(name) +
            "</a>\n";
  }
  body += "</pre>\n";
  response.status = 200;
  response.setHeader("Content-Type", "text/html; charset=utf-8");
  response.body = std::move(body);
}

}  // namespace

HttpHandler staticFilesHandler(const EmbeddedTree& tree) {
  return [&tree](HttpResponse& response, const HttpRequest& request) {
    // Both the decoded path and, when present, the raw path must start with the prefix.
    if (!request.path.starts_with(kPrefix) ||
        (!request.rawPath.empty() && !request.rawPath.starts_with(kPrefix))) {
      notFound(response);
      return;
    }
    // For example, "/static/css/" gives urlPath "/css/", cleaned "/css/", wantsDirectory true, and
    // treePath "css". "/static/" gives treePath ".".
    std::string urlPath = "/" + request.path.substr(kPrefix.size());
    std::string cleaned = cleanPath(urlPath);
    bool wantsDirectory = urlPath.ends_with("/");
    std::string treePath = cleaned == "/" ? "." : cleaned.substr(1);
    if (treePath.ends_with("/")) treePath.pop_back();

    switch (tree.kindOf(treePath)) {
      case EmbeddedTree::Kind::kMissing:
        notFound(response);
        return;
      case EmbeddedTree::Kind::kFile: {
        std::string name = treePath.substr(treePath.rfind('/') + 1);
        if (wantsDirectory) {
          // A file asked for with a trailing slash, such as "/static/a.css/", is sent to
          // "../a.css", which the browser resolves to "/static/a.css".
          redirect(response, request, "../" + escapePath(name), 301);
          return;
        }
        serveFile(response, name, tree.read(treePath).value());
        return;
      }
      case EmbeddedTree::Kind::kDirectory: {
        if (!wantsDirectory) {
          // A directory asked for without its slash, such as "/static/css", is sent to "css/",
          // which resolves to "/static/css/".
          std::string base = cleaned.substr(cleaned.rfind('/') + 1);
          redirect(response, request, escapePath(base) + "/", 301);
          return;
        }
        std::string index = treePath == "." ? "index.html" : treePath + "/index.html";
        if (tree.kindOf(index) == EmbeddedTree::Kind::kFile) {
          serveFile(response, "index.html", tree.read(index).value());
          return;
        }
        serveListing(response, tree.list(treePath).value());
        return;
      }
    }
  };
}

}  // namespace airlatch::web
