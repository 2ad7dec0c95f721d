#pragma once
// UTF-8 checks shared by the JSON writer and the page engine.

#include <cstddef>
#include <string>
#include <string_view>

namespace airlatch::utf8 {

/// Length of the valid UTF-8 sequence that starts at `pos`, or 0 when the byte there does
/// not start one (overlong forms, surrogates and values above U+10FFFF are invalid).
size_t sequenceLength(std::string_view text, size_t pos);

/// The code point of a valid sequence of `length` bytes at `pos`.
char32_t decode(std::string_view text, size_t pos, size_t length);

/// `text` with every byte that is not part of a valid sequence replaced by U+FFFD.
std::string sanitize(std::string_view text);

}  // namespace airlatch::utf8
