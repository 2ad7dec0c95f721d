#pragma once
// The portal's own view of HTTP: requests and answers as plain values. Only the server
// adapter knows the HTTP library.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace airlatch::web {

struct HttpRequest {
  std::string method;
  std::string path;     ///< decoded
  std::string rawPath;  ///< as sent (still percent-encoded), without the query
  std::string query;    ///< raw, without "?"
  std::multimap<std::string, std::string> headers;  ///< names in lower case
  std::string body;
  /// Text fields of a multipart body that the server has already taken apart (the body
  /// itself is then empty).
  std::multimap<std::string, std::string> multipartFields;

  /// The first value of a header (name in any case), or empty.
  std::string header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  void setHeader(const std::string& name, const std::string& value);
  std::string header(const std::string& name) const;
};

using HttpHandler = std::function<void(HttpResponse&, const HttpRequest&)>;

/// A plain-text error answer: the status, text/plain UTF-8, nosniff and the text plus a
/// line feed.
void plainTextError(HttpResponse& response, int status, const std::string& text);

/// A redirect to `location` with `status`; a GET also gets a one-line HTML body.
void redirect(HttpResponse& response, const HttpRequest& request, const std::string& location,
              int status);

/// The reason phrase of a status code ("Found", "Moved Permanently", …).
std::string statusText(int status);

}  // namespace airlatch::web
