// The form parsers over any body: never a crash, a field read back is one the body holds,
// and the "%d" integer reading agrees with a plain reading of the same digits.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "web/forms.h"

using namespace airlatch::web;

namespace {

// The reference: blanks, an optional sign, then at least one digit.
bool startsWithNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::string boundary = input.ConsumeRandomLengthString(70);
  std::string number = input.ConsumeRandomLengthString(40);
  std::string body = input.ConsumeRemainingBytesAsString();

  auto encoded = parseUrlEncoded(body);
  auto multipart = parseMultipart(body, boundary);
  for (const auto& [name, value] : multipart) {
    FUZZ_CHECK(body.find(value) != std::string::npos);
  }

  HttpRequest request;
  request.method = "POST";
  request.headers.emplace("content-type", "application/x-www-form-urlencoded");
  request.body = body;
  request.query = body;
  std::string ssid = formValue(request, "ssid");
  auto [first, last] = encoded.equal_range("ssid");
  FUZZ_CHECK(ssid == (first == last ? std::string() : first->second));

  auto read = scanInteger(number);
  if (read) FUZZ_CHECK(startsWithNumber(number));
  if (!startsWithNumber(number)) FUZZ_CHECK(!read);
  return 0;
}
