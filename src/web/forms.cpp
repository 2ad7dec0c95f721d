#include "web/forms.h"

#include <cctype>
#include <limits>

#include "base/text.h"

namespace airlatch::web {
namespace {

std::string decodeComponent(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && text::hexDigitValue(text[i + 1]) >= 0 &&
               text::hexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(text::hexDigitValue(text[i + 1]) * 16 +
                                      text::hexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The value of a parameter such as boundary="x" in a header value.
std::string headerParameter(std::string_view header, std::string_view name) {
  for (std::string_view part : text::split(header, ';')) {
    part = text::trim(part);
    auto equals = part.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key(text::trim(part.substr(0, equals)));
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key != name) continue;
    std::string_view value = text::trim(part.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return {};
}

std::string mediaType(const HttpRequest& request) {
  std::string type(text::trim(
      request.header("Content-Type").substr(0, request.header("Content-Type").find(';'))));
  for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type;
}

std::multimap<std::string, std::string> bodyFields(const HttpRequest& request) {
  if (request.method != "POST" && request.method != "PUT" && request.method != "PATCH") return {};
  std::string type = mediaType(request);
  if (type == "application/x-www-form-urlencoded") return parseUrlEncoded(request.body);
  if (type == "multipart/form-data") {
    if (request.body.empty()) return request.multipartFields;
    std::string boundary = headerParameter(request.header("Content-Type"), "boundary");
    if (!boundary.empty()) return parseMultipart(request.body, boundary);
  }
  return {};
}

}  // namespace

std::multimap<std::string, std::string> parseUrlEncoded(std::string_view text) {
  std::multimap<std::string, std::string> fields;
  for (std::string_view pair : text::split(text, '&')) {
    if (pair.empty()) continue;
    auto equals = pair.find('=');
    std::string key = decodeComponent(pair.substr(0, equals));
    std::string value =
        equals == std::string_view::npos ? "" : decodeComponent(pair.substr(equals + 1));
    fields.emplace(std::move(key), std::move(value));
  }
  return fields;
}

std::multimap<std::string, std::string> parseMultipart(std::string_view body,
                                                       std::string_view boundary) {
  std::multimap<std::string, std::string> fields;
  std::string delimiter = "--" + std::string(boundary);
  size_t pos = body.find(delimiter);
  while (pos != std::string_view::npos) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") break;  // closing delimiter
    if (body.substr(pos, 2) == "\r\n") pos += 2;
    size_t headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string_view::npos) break;
    std::string_view headers = body.substr(pos, headersEnd - pos);
    size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
    if (next == std::string_view::npos) break;
    std::string_view value = body.substr(headersEnd + 4, next - headersEnd - 4);
    std::string name, filename;
    for (std::string_view line : text::split(headers, '\n')) {
      line = text::trim(line);
      std::string lowered(line.substr(0, 20));
      for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!lowered.starts_with("content-disposition:")) continue;
      name = headerParameter(line.substr(20), "name");
      filename = headerParameter(line.substr(20), "filename");
    }
    if (!name.empty() && filename.empty()) fields.emplace(name, std::string(value));
    pos = next + 2;
  }
  return fields;
}

std::string formValue(const HttpRequest& request, const std::string& name) {
  auto body = bodyFields(request);
  if (auto found = body.find(name); found != body.end()) return found->second;
  return queryValue(request, name);
}

std::string queryValue(const HttpRequest& request, const std::string& name) {
  auto query = parseUrlEncoded(request.query);
  auto found = query.find(name);
  return found == query.end() ? std::string() : found->second;
}

std::optional<std::int64_t> scanInteger(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])))
    return std::nullopt;
  // Accumulate as a negative number so that the smallest int64 fits too.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    int digit = text[pos] - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace airlatch::web
