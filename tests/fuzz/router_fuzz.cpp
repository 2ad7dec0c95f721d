// Path cleaning, the router and the static files over any path: a cleaned path is rooted,
// has no "." or ".." element and no doubled slash, cleaning it again changes nothing, and a
// file is only ever answered with bytes of the compiled-in tree.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "templates/embedded_tree.h"
#include "web/router.h"
#include "web/static_files.h"

using namespace airlatch;
using namespace airlatch::web;

namespace {

bool hasDotElement(const std::string& path) {
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string element = path.substr(start, end - start);
    if (element == "." || element == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);
  std::string clean = cleanPath(path);
  FUZZ_CHECK(!clean.empty() && clean.front() == '/');
  FUZZ_CHECK(clean.find("//") == std::string::npos);
  FUZZ_CHECK(!hasDotElement(clean));
  FUZZ_CHECK(cleanPath(clean) == clean);
  std::string escaped = escapePath(path);
  // Sub-delimiters such as ' and $ are legal in a path; what would end the path, the
  // header or an attribute is not.
  FUZZ_CHECK(escaped.find_first_of(" \"<>\r\n\t?#\\") == std::string::npos);

  static const EmbeddedTree& tree = EmbeddedTree::compiledIn();
  static const std::set<std::string> contents = [] {
    std::set<std::string> all;
    for (const auto& file : embeddedFiles()) all.insert(std::string(file.data));
    return all;
  }();
  static Router router = [] {
    Router r;
    r.handle("/static/", staticFilesHandler(tree));
    r.handle("/", [](HttpResponse& response, const HttpRequest&) { response.body = "index"; });
    return r;
  }();
  HttpRequest request;
  request.method = "GET";
  request.path = path;
  request.rawPath = path;
  HttpResponse response;
  router.serve(response, request);
  // Anything else answered is a file of the tree or the listing of one of its folders.
  if (response.status == 200 && response.body != "index" && contents.count(response.body) == 0) {
    FUZZ_CHECK(response.body.starts_with("<!doctype html>\n") &&
               response.body.find("<pre>\n") != std::string::npos);
  }
  return 0;
}
