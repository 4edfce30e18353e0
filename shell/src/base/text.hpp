#pragma once
// Byte-level text helpers shared by the page scheme, the command channel and the PDF intake.

#include <cstddef>
#include <string>
#include <string_view>

namespace brisel {

/// How a "+" in percent-encoded text reads: a space in a query string, itself in a path.
enum class PlusSign { Space, Literal };

/// `text` with each "%XX" (two hex digits) replaced by its byte; a "%" without two hex digits stays as it is.
/// The result may hold any bytes, invalid UTF-8 among them.
[[nodiscard]] std::string percent_decode(std::string_view text, PlusSign plus);

/// Length of the valid UTF-8 sequence at the start of `text` (overlong forms, surrogates and code points
/// above U+10FFFF are not valid), or 0 when it is not one or `text` is empty.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

/// `text` with each byte that starts no valid UTF-8 sequence replaced by U+FFFD.
[[nodiscard]] std::string make_valid_utf8(std::string_view text);

} // namespace brisel
