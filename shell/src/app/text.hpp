#pragma once
// Small byte-level text checks shared by intake and print names.

#include <string_view>

namespace brisel::app {

[[nodiscard]] bool is_valid_utf8(std::string_view text);

/// Whether `text` ends with `suffix`, ASCII letters compared without case. `suffix` must be ASCII.
[[nodiscard]] bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix);

/// Whether `text` holds a C0 control character (U+0000 to U+001F).
[[nodiscard]] bool has_control_character(std::string_view text);

} // namespace brisel::app
