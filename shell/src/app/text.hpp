#pragma once
// Small byte-level text checks shared by intake and print names.

#include <cstddef>
#include <string>
#include <string_view>

namespace brisel::app {

/// Whether `text` ends with `suffix`, ASCII letters compared without case. `suffix` must be ASCII.
[[nodiscard]] bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix);

/// `name` cut to at most `max_bytes` bytes: its extension (from the last ".") kept whole, the part before it
/// cut at a UTF-8 character boundary. A name that fits is returned as it is.
[[nodiscard]] std::string shorten_file_name(std::string_view name, std::size_t max_bytes);

} // namespace brisel::app
