#pragma once
// Form fields of a request: URL-encoded or multipart bodies first, then the query string.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http.h"

namespace airlatch::web {

/// "a=1&b=x+y" → {a: [1], b: ["x y"]}, keys and values percent-decoded.
std::multimap<std::string, std::string> parseUrlEncoded(std::string_view text);

/// The text fields of a multipart/form-data body with the given boundary.
std::multimap<std::string, std::string> parseMultipart(std::string_view body,
                                                       std::string_view boundary);

/// The first value of `name` from the body (URL-encoded or multipart), else from the
/// query; empty when absent.
std::string formValue(const HttpRequest& request, const std::string& name);

/// The first value of `name` in the query; empty when absent.
std::string queryValue(const HttpRequest& request, const std::string& name);

/// Reads a decimal integer the way a formatted scan with "%d" does: leading blanks, an
/// optional sign, digits up to the first non-digit. Empty when there is no digit or the
/// number does not fit in 64 bits.
std::optional<std::int64_t> scanInteger(std::string_view text);

}  // namespace airlatch::web
