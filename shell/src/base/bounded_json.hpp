#pragma once
// JSON that arrives from outside the program (the update feed, the page's command arguments), parsed only
// when its nesting is bounded: copying, printing and comparing a JSON value recurse once per level, so a
// few hundred KB of nested brackets would overflow the stack of the thread that touches the value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace brisel {

/// The deepest nesting of arrays and objects taken in; the program's own data nests a handful of levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

enum class JsonInputError {
    NotJson,
    TooDeep,
};

/// Whether the arrays and objects of `text` nest deeper than `max_depth`, counting brackets outside
/// strings. Linear and without recursion; text that is not JSON gets an answer all the same.
[[nodiscard]] bool nests_deeper_than(std::string_view text, std::size_t max_depth);

/// The JSON value of `text`, or why it was refused: too deep is told first, then anything that is not JSON.
[[nodiscard]] std::variant<nlohmann::json, JsonInputError> parse_bounded_json(std::string_view text,
                                                                              std::size_t max_depth = kMaxJsonDepth);

/// The value of a JSON number that is a whole number from 0 up, however it was stored (parsed text gives an
/// unsigned number, a value built in code a signed one); nothing for a negative or fractional number or any
/// other kind of value. Callers compare it with their own bounds instead of casting, which would wrap.
[[nodiscard]] std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value);

} // namespace brisel
