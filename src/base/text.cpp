/*
 * Byte-level text helpers for trimming, splitting, substring tests, the quoted log form, percent
 * encoding and hex digit values. quote relies on the UTF-8 module to tell valid sequences from
 * stray bytes.
 */
#include "base/text.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace airlatch::text {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Consecutive separators give empty parts, and a trailing separator gives a final empty part:
// "a,,b," split at ',' gives "a", "", "b", "".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (size_t pos = 0; pos < text.size();) {
    // A length of 0 marks a byte outside any valid sequence. That byte alone is written as \x with
    // two hex digits and skipped, so the following byte is checked afresh.
    size_t length = utf8::sequenceLength(text, pos);
    if (length == 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
      ++pos;
      continue;
    }
    char32_t code = utf8::decode(text, pos, length);
    switch (code) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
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
      case '\v':
        out += "\\v";
        break;
      default:
        if (code < 0x20 || code == 0x7F) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(code));
        } else if (code >= 0x80 && code < 0xA0) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(code));
        } else {
          out.append(text.substr(pos, length));
        }
    }
    pos += length;
  }
  out += "\"";
  return out;
}

std::string percentEncode(std::string_view text, std::string_view kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (kept.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      // Each byte is split into its high and low nibble, so byte 0x2F gives "%2F".
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace airlatch::text
