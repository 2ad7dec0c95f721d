#pragma once
// The JSON rules of the service, in one place.
//
// Decoding fills a record described by a JsonRecord: keys are matched to fields without
// regard to letter case (an exact match wins), unknown keys are ignored, a key given twice
// takes its last value, null leaves a field as it is. Integers must be numbers without
// fraction or exponent that fit in a signed 64-bit value; booleans take true/false, texts
// take strings; any other type is an error.
//
// Encoding is compact, with "<", ">", "&", U+2028 and U+2029 escaped, invalid UTF-8
// replaced by U+FFFD and one line feed after the value. Objects keep the order in which
// their keys were inserted: records insert in field order, map-like objects use
// sortedObject().

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace airlatch::json {

using Value = nlohmann::ordered_json;

/// Describes where the keys of one JSON object go.
class JsonRecord {
 public:
  explicit JsonRecord(std::string recordName) : recordName_(std::move(recordName)) {}

  JsonRecord& text(std::string key, std::string* target);
  JsonRecord& integer(std::string key, std::int64_t* target);
  JsonRecord& boolean(std::string key, bool* target);
  JsonRecord& textList(std::string key, std::vector<std::string>* target);

  /// Stores one decoded key's value; an unknown key is ignored.
  Status assign(const std::string& key, const nlohmann::json& value) const;

 private:
  enum class Kind { kText, kInteger, kBoolean, kTextList };
  struct Field {
    std::string key;
    Kind kind;
    void* target;
  };
  const Field* find(const std::string& key) const;
  Status store(const Field& field, const nlohmann::json& value) const;

  std::string recordName_;
  std::vector<Field> fields_;
};

/// Decodes a whole text (a file): empty input, trailing content or a top level other than
/// an object or null is an error. On error the record may be partly written.
Status decodeDocument(std::string_view text, const JsonRecord& record);

/// Decodes the first JSON value of a request body; what follows it is not read.
Status decodeFirstValue(std::string_view body, const JsonRecord& record);

/// Writes `value` compactly with the escapes above, followed by one line feed.
std::string encode(const Value& value);

/// Appends `text` as a JSON string with the escapes above, for answers written directly.
void appendString(std::string& out, std::string_view text);

/// An object whose keys are written in ascending byte order.
Value sortedObject(std::vector<std::pair<std::string, Value>> members);

}  // namespace airlatch::json
