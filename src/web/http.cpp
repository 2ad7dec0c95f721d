#include "web/http.h"

#include <algorithm>
#include <cctype>

#include "pages/page.h"

namespace airlatch::web {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
  auto found = headers.find(lower(name));
  return found == headers.end() ? std::string() : found->second;
}

void HttpResponse::setHeader(const std::string& name, const std::string& value) {
  for (auto& [key, existing] : headers) {
    if (lower(key) == lower(name)) {
      existing = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

std::string HttpResponse::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name)) return value;
  }
  return {};
}

void plainTextError(HttpResponse& response, int status, const std::string& text) {
  response.status = status;
  response.setHeader("Content-Type", "text/plain; charset=utf-8");
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.body = text + "\n";
}

void redirect(HttpResponse& response, const HttpRequest& request, const std::string& location,
              int status) {
  response.status = status;
  response.setHeader("Location", location);
  if (request.method == "GET" || request.method == "HEAD") {
    response.setHeader("Content-Type", "text/html; charset=utf-8");
  }
  if (request.method == "GET") {
    response.body =
        "<a href=\"" + pages::escapeHtml(location) + "\">" + statusText(status) + "</a>.\n\n";
  }
}

std::string statusText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Request Entity Too Large";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    default:
      return "Status " + std::to_string(status);
  }
}

}  // namespace airlatch::web
