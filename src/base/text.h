#pragma once
// Small text helpers with the exact meaning the log lines and parsers rely on.

#include <string>
#include <string_view>
#include <vector>

namespace airlatch::text {

/// Removes leading and trailing white space (blank, \t, \n, \v, \f, \r).
std::string_view trim(std::string_view text);

/// Splits at every occurrence of `separator`; an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator);

bool contains(std::string_view text, std::string_view part);

/// The text in double quotes with backslash escapes for quotes, backslashes, control
/// characters and invalid UTF-8 — the "%q" form of the log lines.
std::string quote(std::string_view text);

/// `text` with every byte not in `kept` written as "%XX" (upper-case hex).
std::string percentEncode(std::string_view text, std::string_view kept);

/// The value of a hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(char c);

}  // namespace airlatch::text
