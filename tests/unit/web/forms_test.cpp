/*
 * Checks formValue, which reads a named field from a url-encoded or multipart body before falling
 * back to the query string, and scanInteger, which reads a leading signed integer.
 */
#include "web/forms.h"

#include <gtest/gtest.h>

namespace airlatch::web {
namespace {

// Builds a POST to /connect with a lowercase content-type header, the given body and an optional
// query.
HttpRequest post(std::string contentType, std::string body, std::string query = {}) {
  HttpRequest request;
  request.method = "POST";
  request.path = "/connect";
  request.query = std::move(query);
  request.headers.emplace("content-type", std::move(contentType));
  request.body = std::move(body);
  return request;
}

// A field missing from the body is looked up in the query, so password comes from the query while
// ssid comes from the body. Multipart values keep quotes, spaces and inner CRLF, and a text/plain
// body yields nothing.
TEST(Forms, BodyBeforeQueryAndAbsentIsEmpty) {
  struct Case {
    const char* name;
    HttpRequest request;
    std::string ssid, password;
  } cases[] = {
      {"url-encoded", post("application/x-www-form-urlencoded", "ssid=My+Net%21&password=a%26b"),
       "My Net!", "a&b"},
      {"body wins over query",
       post("application/x-www-form-urlencoded", "ssid=Body", "ssid=Query&password=q"), "Body",
       "q"},
      {"multipart",
       post("multipart/form-data; boundary=XyZ",
            "--XyZ\r\nContent-Disposition: form-data; name=\"ssid\"\r\n\r\nCafé \"A\"\r\n"
            "--XyZ\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n line\r\nbreak \r\n"
            "--XyZ--\r\n"),
       "Café \"A\"", " line\r\nbreak "},
      {"query only on GET",
       [] {
         HttpRequest r;
         r.method = "GET";
         r.query = "ssid=Q";
         return r;
       }(),
       "Q", ""},
      {"nothing", post("text/plain", "ssid=x"), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formValue(c.request, "ssid"), c.ssid);
    EXPECT_EQ(formValue(c.request, "password"), c.password);
  }
}

// Leading whitespace and a sign are accepted and trailing text is ignored. A value outside int64
// gives no result instead of being clamped.
TEST(Forms, ScanIntegerLikeFormattedScan) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {{"2", 2},
               {" 2", 2},
               {"2x", 2},
               {"+3", 3},
               {"-1", -1},
               {"abc", {}},
               {"", {}},
               {"-", {}},
               {"9223372036854775807", INT64_MAX},
               {"9223372036854775808", {}},
               {"-9223372036854775808", INT64_MIN},
               {"x2", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scanInteger(c.text), c.value);
  }
}

}  // namespace
}  // namespace airlatch::web
