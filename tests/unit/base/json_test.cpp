/*
 * Tests the json helpers. decodeDocument and decodeFirstValue fill a plain struct through a
 * JsonRecord that binds each key to a field pointer, and encode turns a json::Value into compact
 * text. The decode table fixes the key matching, null handling, int64 limits and what counts as
 * malformed input. The encode tests fix escaping, key order and the trailing newline.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace airlatch {
namespace {

struct Sample {
  std::string name;
  std::int64_t count = 0;
  bool enabled = false;
  std::vector<std::string> tags;
};

// The record holds pointers into sample, so sample must outlive every decode that uses it. Each
// chained call returns the record so the next binding can follow.
json::JsonRecord recordFor(Sample& sample) {
  json::JsonRecord record("Sample");
  record.text("name", &sample.name)
      .integer("count", &sample.count)
      .boolean("enabled", &sample.enabled)
      .textList("tags", &sample.tags);
  return record;
}

TEST(JsonDecode, AppliesTheRecordRules) {
  // Each row decodes into a fresh Sample, and name and count are compared only when ok is true.
  // Rows three and four show that keys match without regard to case and that the later matching
  // key wins, whether or not its case is exact.
  struct Case {
    const char* label;
    const char* document;
    bool ok;
    std::string name;
    std::int64_t count;
  } cases[] = {
      {"plain", R"({"name":"a","count":5})", true, "a", 5},
      {"case-insensitive key", R"({"NAME":"a","Count":5})", true, "a", 5},
      {"folded key after the exact one", R"({"name":"exact","NAME":"folded"})", true, "folded", 0},
      {"last of two wins", R"({"NAME":"first","name":"second"})", true, "second", 0},
      {"null leaves zero", R"({"name":null,"count":null})", true, "", 0},
      {"unknown keys ignored", R"({"other":{"x":[1,2]},"count":-3})", true, "", -3},
      {"literal null", "null", true, "", 0},
      {"largest int64", R"({"count":9223372036854775807})", true, "", INT64_MAX},
      {"int64 overflow", R"({"count":9223372036854775808})", false, "", 0},
      {"fraction", R"({"count":1.0})", false, "", 0},
      {"exponent", R"({"count":1e2})", false, "", 0},
      {"string for number", R"({"count":"5"})", false, "", 0},
      {"number for string", R"({"name":5})", false, "", 0},
      {"array top level", "[]", false, "", 0},
      {"string top level", "\"x\"", false, "", 0},
      {"empty input", "", false, "", 0},
      {"trailing content", R"({"name":"a"} x)", false, "a", 0},
      {"malformed", R"({"name":)", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Sample sample;
    // recordFor is called per row so that the record points at this row's sample.
    Status status = json::decodeDocument(c.document, recordFor(sample));
    // On a mismatch the status text is printed, so a failing row shows the decoder's message.
    EXPECT_EQ(status.isOk(), c.ok) << status.text();
    if (c.ok) {
      EXPECT_EQ(sample.name, c.name);
      EXPECT_EQ(sample.count, c.count);
    }
  }
}

TEST(JsonDecode, TextListsAndBooleans) {
  Sample sample;
  ASSERT_TRUE(
      json::decodeDocument(R"({"tags":["a",null,"c"],"enabled":true})", recordFor(sample)).isOk());
  // A null inside a text list becomes an empty string at its position rather than being dropped.
  EXPECT_EQ(sample.tags, (std::vector<std::string>{"a", "", "c"}));
  EXPECT_TRUE(sample.enabled);
  // An object where a list is bound, or a number where a boolean is bound, makes the whole decode
  // fail.
  EXPECT_TRUE(json::decodeDocument(R"({"tags":{}})", recordFor(sample)).failed());
  EXPECT_TRUE(json::decodeDocument(R"({"enabled":1})", recordFor(sample)).failed());
}

TEST(JsonDecode, TypeErrorNamesFieldAndType) {
  Sample sample;
  Status status = json::decodeDocument(R"({"count":"x"})", recordFor(sample));
  // The message names the JSON type found, the record name given to JsonRecord joined to the key,
  // and the bound C++ type.
  EXPECT_EQ(status.text(), "json: cannot unmarshal string into field Sample.count of type int64");
}

TEST(JsonDecode, FirstValueOfABodyIgnoresWhatFollows) {
  Sample sample;
  // Unlike decodeDocument, which fails on trailing content, decodeFirstValue stops after the first
  // complete value. Input with no value at all, even only whitespace, still fails.
  EXPECT_TRUE(json::decodeFirstValue(R"({"name":"a"} trailing garbage)", recordFor(sample)).isOk());
  EXPECT_EQ(sample.name, "a");
  EXPECT_TRUE(json::decodeFirstValue("", recordFor(sample)).failed());
  EXPECT_TRUE(json::decodeFirstValue("   ", recordFor(sample)).failed());
}

TEST(JsonEncode, EscapesAsTheAnswersRequire) {
  struct Case {
    const char* label;
    std::string input;
    std::string expected;
  } cases[] = {
      {"html characters", "<a href='x'>&</a>", R"("\u003ca href='x'\u003e\u0026\u003c/a\u003e")"},
      {"line separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"quotes and backslash", "\"\\", R"("\"\\")"},
      {"control characters", std::string("\n\t\x01", 3), R"("\n\t\u0001")"},
      {"emoji kept", "Caf\xC3\xA9 \xF0\x9F\x93\xB6", "\"Caf\xC3\xA9 \xF0\x9F\x93\xB6\""},
      {"invalid byte", "a\xFFz", R"("a\ufffdz")"},
      {"truncated sequence", "a\xE2\x82", R"("a\ufffd\ufffd")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // encode always ends its output with a newline, so each expected text gets one added.
    EXPECT_EQ(json::encode(json::Value(c.input)), c.expected + "\n");
  }
}

TEST(JsonEncode, CompactWithOrderedKeys) {
  json::Value record = json::Value::object();
  record["SSID"] = "Home";
  record["Signal"] = "-40";
  record["Security"] = "";
  // Value::object keeps the order in which keys were inserted (SSID, Signal, Security), while
  // sortedObject orders keys alphabetically whatever order they were given in.
  EXPECT_EQ(json::encode(json::Value::array({record})),
            "[{\"SSID\":\"Home\",\"Signal\":\"-40\",\"Security\":\"\"}]\n");
  EXPECT_EQ(json::encode(json::sortedObject({{"version", "1"}, {"connected", false}, {"ip", ""}})),
            "{\"connected\":false,\"ip\":\"\",\"version\":\"1\"}\n");
  // A default-constructed Value encodes as null.
  EXPECT_EQ(json::encode(json::Value()), "null\n");
}

}  // namespace
}  // namespace airlatch
