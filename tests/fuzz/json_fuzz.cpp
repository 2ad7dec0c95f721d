// The JSON rules over any text: decoding never crashes, and whatever was decoded encodes to
// JSON that parses back to the same values, with no "<", ">" or "&" left for a page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/utf8.h"
#include "fuzz_check.h"

using namespace airlatch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string ssid, password;
  std::int64_t orientation = -1;
  bool flag = false;
  std::vector<std::string> list;
  json::JsonRecord record("Fuzz");
  record.text("ssid", &ssid)
      .text("password", &password)
      .integer("orientation", &orientation)
      .boolean("flag", &flag)
      .textList("list", &list);
  (void)json::decodeDocument(text, record);
  (void)json::decodeFirstValue(text, record);

  json::Value out = json::Value::object();
  out["ssid"] = ssid;
  out["raw"] = std::string(text);
  out["orientation"] = orientation;
  out["list"] = list;
  std::string encoded = json::encode(out);
  FUZZ_CHECK(!encoded.empty() && encoded.back() == '\n');
  FUZZ_CHECK(encoded.find_first_of("<>&") == std::string::npos);
  auto back = nlohmann::json::parse(encoded, nullptr, false);
  FUZZ_CHECK(!back.is_discarded());
  FUZZ_CHECK(back["orientation"] == orientation);
  // Text comes back byte for byte, with invalid UTF-8 replaced.
  FUZZ_CHECK(back["raw"].get<std::string>() == utf8::sanitize(text));
  return 0;
}
