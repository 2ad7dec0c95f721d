/*
 * Decodes JSON objects into fields registered on a JsonRecord, and encodes value trees as compact
 * JSON text. Decoding runs the library's SAX parser into OrderedBuilder, which turns each object
 * into a list of key-value pairs. Each top-level pair then goes to JsonRecord::assign, which finds
 * the field by exact key and then by case-insensitive key, and stores the value through the
 * field's typed pointer. Encoding walks a Value recursively and escapes strings so that
 * HTML-sensitive characters and line separators never appear raw.
 */
#include "base/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/utf8.h"

namespace airlatch::json {
namespace {

using Tree = nlohmann::json;

// Builds a value tree from parser events. An object becomes {"pairs": [[key, value], ...]}
// so that document order and repeated keys survive.
class OrderedBuilder final : public nlohmann::json_sax<Tree> {
 public:
  // The finished top-level value; it stays null when the whole input is the literal null.
  Tree root;
  // Records whether the outermost container was an object; it is set when the last frame pops.
  bool rootIsObject = false;
  std::string error;

  // Each scalar event becomes a leaf that put stores in the innermost open container, or in root
  // when no container is open.
  bool null() override { return put(Tree()); }
  bool boolean(bool value) override { return put(Tree(value)); }
  bool number_integer(number_integer_t value) override { return put(Tree(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Tree(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Tree(value)); }
  bool string(string_t& value) override { return put(Tree(value)); }
  // Binary events are stored as null.
  bool binary(binary_t&) override { return put(Tree()); }
  // The size hint is ignored; every frame starts as an empty array, whether it will hold pairs or
  // elements.
  bool start_object(std::size_t) override {
    stack_.push_back({Tree::array(), true, {}});
    return true;
  }
  // The key waits in the frame until the next value event, and put pairs it with that value.
  bool key(string_t& value) override {
    stack_.back().pendingKey = value;
    return true;
  }
  bool end_object() override { return finishContainer(); }
  bool start_array(std::size_t) override {
    stack_.push_back({Tree::array(), false, {}});
    return true;
  }
  bool end_array() override { return finishContainer(); }
  // Strips the library's bracketed exception prefix so the text reads "invalid JSON: " followed by
  // the bare message; returning false stops the parse.
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    auto bracket = what.find("] ");
    // rfind from position 0 only tests whether the text starts with the prefix.
    if (what.rfind("[json.exception", 0) == 0 && bracket != std::string::npos) {
      what = what.substr(bracket + 2);
    }
    error = "invalid JSON: " + what;
    return false;
  }

 private:
  struct Frame {
    Tree value;
    bool isObject;
    std::string pendingKey;
  };

  // An object frame is wrapped as {"pairs": [...]}; e.g. {"a":1,"a":2} becomes
  // {"pairs":[["a",1],["a",2]]}, keeping both entries in order.
  bool finishContainer() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (stack_.empty()) rootIsObject = frame.isObject;
    if (!frame.isObject) return put(std::move(frame.value));
    Tree object = Tree::object();
    object["pairs"] = std::move(frame.value);
    return put(std::move(object));
  }

  bool put(Tree value) {
    if (stack_.empty()) {
      root = std::move(value);
      return true;
    }
    Frame& frame = stack_.back();
    if (frame.isObject) {
      frame.value.push_back(Tree::array({frame.pendingKey, std::move(value)}));
    } else {
      frame.value.push_back(std::move(value));
    }
    return true;
  }

  std::vector<Frame> stack_;
};

// Kind names for the unmarshal error texts; null and any other kind fall back to "value".
std::string typeName(const Tree& value) {
  if (value.is_string()) return "string";
  if (value.is_boolean()) return "bool";
  if (value.is_number()) return "number";
  if (value.is_array()) return "array";
  if (value.is_object()) return "object";
  return "value";
}

// The four-iterator std::equal returns false when the lengths differ, so "Id" never matches "Ids".
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// With wholeDocument false the parser stops after the first complete value and ignores anything
// after it; with true, trailing text is an error.
Status decode(std::string_view text, const JsonRecord& record, bool wholeDocument) {
  OrderedBuilder builder;
  bool parsed = Tree::sax_parse(text.begin(), text.end(), &builder,
                                nlohmann::json::input_format_t::json, wholeDocument);
  if (!parsed) {
    return Status::error(builder.error.empty() ? "invalid JSON" : builder.error);
  }
  // A literal null input succeeds and leaves every target as it was.
  if (builder.root.is_null()) return Status::ok();
  if (!builder.rootIsObject) {
    return Status::error("json: cannot unmarshal " + typeName(builder.root) + " into an object");
  }
  // Every pair is assigned even after a failure, so later fields are still stored and only the
  // first error is returned. A repeated key is assigned twice, so its last value wins.
  Status firstError;
  for (const auto& pair : builder.root["pairs"]) {
    Status stored = record.assign(pair[0].get<std::string>(), pair[1]);
    if (stored.failed() && firstError.isOk()) firstError = stored;
  }
  return firstError;
}

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t pos = 0; pos < text.size();) {
    size_t length = utf8::sequenceLength(text, pos);
    if (length == 0) {
      out += "\\ufffd";
      ++pos;
      continue;
    }
    if (length > 1) {
      char32_t code = utf8::decode(text, pos, length);
      if (code == 0x2028 || code == 0x2029) {
        out += code == 0x2028 ? "\\u2028" : "\\u2029";
      } else {
        out.append(text.substr(pos, length));
      }
      pos += length;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[pos++]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// Writes compact JSON with no spaces. Floats use fmt's default form, the shortest text that reads
// back as the same double. Object members appear in the Value's own iteration order.
void appendValue(std::string& out, const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      out += "null";
      break;
    case Value::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Value::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      break;
    case Value::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      break;
    case Value::value_t::number_float:
      out += fmt::format("{}", value.get<double>());
      break;
    case Value::value_t::string:
      appendEscaped(out, value.get_ref<const std::string&>());
      break;
    case Value::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        appendValue(out, element);
      }
      out.push_back(']');
      break;
    }
    case Value::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, element] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        appendEscaped(out, key);
        out.push_back(':');
        appendValue(out, element);
      }
      out.push_back('}');
      break;
    }
    // Any other value kind is written as null.
    default:
      out += "null";
      break;
  }
}

}  // namespace

// Each builder call returns *this for chaining. The target pointer is kept and written only during
// a later decode, so the target must still exist then.
JsonRecord& JsonRecord::text(std::string key, std::string* target) {
  fields_.push_back({std::move(key), Kind::kText, target});
  return *this;
}
JsonRecord& JsonRecord::integer(std::string key, std::int64_t* target) {
  fields_.push_back({std::move(key), Kind::kInteger, target});
  return *this;
}
JsonRecord& JsonRecord::boolean(std::string key, bool* target) {
  fields_.push_back({std::move(key), Kind::kBoolean, target});
  return *this;
}
JsonRecord& JsonRecord::textList(std::string key, std::vector<std::string>* target) {
  fields_.push_back({std::move(key), Kind::kTextList, target});
  return *this;
}

// Exact matches win over case-insensitive ones; e.g. with fields "name" and "Name", key "Name"
// picks "Name", while key "NAME" picks whichever was registered first.
const JsonRecord::Field* JsonRecord::find(const std::string& key) const {
  for (const auto& field : fields_) {
    if (field.key == key) return &field;
  }
  for (const auto& field : fields_) {
    if (equalsIgnoringCase(field.key, key)) return &field;
  }
  return nullptr;
}

// Unknown keys and null values are skipped without error, leaving the target unchanged.
Status JsonRecord::assign(const std::string& key, const Tree& value) const {
  const Field* field = find(key);
  if (field == nullptr || value.is_null()) return Status::ok();
  return store(*field, value);
}

Status JsonRecord::store(const Field& field, const Tree& value) const {
  // Numbers are shown with their text, e.g. "number 1.5", and other kinds by their kind name.
  auto mismatch = [&](std::string_view wanted) {
    std::string shown = value.is_number() ? "number " + value.dump() : typeName(value);
    return Status::error(fmt::format("json: cannot unmarshal {} into field {}.{} of type {}", shown,
                                     recordName_, field.key, wanted));
  };
  switch (field.kind) {
    case Kind::kText:
      if (!value.is_string()) return mismatch("string");
      *static_cast<std::string*>(field.target) = value.get<std::string>();
      return Status::ok();
    case Kind::kBoolean:
      if (!value.is_boolean()) return mismatch("bool");
      *static_cast<bool*>(field.target) = value.get<bool>();
      return Status::ok();
    case Kind::kInteger:
      // The parser types non-negative integers as unsigned, so those take the second branch.
      // Unsigned values are accepted only up to INT64_MAX: 9223372036854775808 is rejected, and so
      // is a float such as 1.0.
      if (value.is_number_integer() && !value.is_number_unsigned()) {
        *static_cast<std::int64_t*>(field.target) = value.get<std::int64_t>();
        return Status::ok();
      }
      if (value.is_number_unsigned() &&
          value.get<std::uint64_t>() <=
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        *static_cast<std::int64_t*>(field.target) =
            static_cast<std::int64_t>(value.get<std::uint64_t>());
        return Status::ok();
      }
      return mismatch("int64");
    case Kind::kTextList: {
      auto* list = static_cast<std::vector<std::string>*>(field.target);
      // The list is cleared only after the value is known to be an array. A bad element returns at
      // once, leaving the elements stored before it, and null elements become empty strings.
      if (!value.is_array()) return mismatch("[]string");
      list->clear();
      for (const auto& element : value) {
        if (element.is_null()) {
          list->emplace_back();
        } else if (element.is_string()) {
          list->push_back(element.get<std::string>());
        } else {
          return mismatch("string");
        }
      }
      return Status::ok();
    }
  }
  // Reached only for a kind outside the switch, which stores nothing.
  return Status::ok();
}

Status decodeDocument(std::string_view text, const JsonRecord& record) {
  return decode(text, record, true);
}

Status decodeFirstValue(std::string_view body, const JsonRecord& record) {
  return decode(body, record, false);
}

void appendString(std::string& out, std::string_view text) {
  appendEscaped(out, text);
}

std::string encode(const Value& value) {
  std::string out;
  appendValue(out, value);
  // The encoded text always ends with one newline.
  out.push_back('\n');
  return out;
}

// Sorts the members by byte order of their keys before inserting them. A repeated key ends up as a
// single entry.
Value sortedObject(std::vector<std::pair<std::string, Value>> members) {
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  Value object = Value::object();
  for (auto& [key, value] : members) object[key] = std::move(value);
  return object;
}

}  // namespace airlatch::json
