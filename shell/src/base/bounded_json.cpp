/*
 * Checks JSON nesting with a linear bracket scan before the text reaches nlohmann's parser, and
 * reads whole non-negative numbers from either integer storage.
 */
#include "base/bounded_json.hpp"

namespace brisel {

bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // Inside a string, a backslash makes the next byte ordinary, so an escaped quote does
            // not end the string and brackets in strings are never counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::variant<nlohmann::json, JsonInputError> parse_bounded_json(std::string_view text, std::size_t max_depth) {
    if (nests_deeper_than(text, max_depth)) {
        return JsonInputError::TooDeep;
    }
    // With exceptions turned off, bad text gives a discarded value instead of a throw.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return JsonInputError::NotJson;
    }
    return json;
}

std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // Only a signed value already checked to be non-negative is cast, so -1 gives nothing instead
    // of a huge number.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

} // namespace brisel
