/*
 * Turns the page's command requests into invocations, and replies into HTTP responses. The path
 * names the command, and the query and body carry the arguments. `body_limit` gives the most a
 * body may carry. `parse_invocation` then bounds the JSON's size and depth, requires an object
 * and, for a binary call, moves the raw body into the named byte argument. `query_value` is the
 * query reader that the other functions share, and `parse_reply_part` reads the address of one
 * part of a held reply.
 */
#include "webview/ipc_protocol.hpp"

#include <algorithm>
#include <charconv>

#include "base/bounded_json.hpp"
#include "base/text.hpp"
#include "webview/messages.hpp"

namespace brisel::webview {

namespace {

Bytes to_bytes(std::string_view text) { return {text.begin(), text.end()}; }

} // namespace

// Walks the '&'-separated pairs in order and returns the first whose decoded name matches, so
// "a%62c" matches "abc". A pair without '=' yields an empty value, so "?binary" counts as present
// but empty.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
    std::size_t start = 0;
    while (start < query.size()) {
        // find gives npos when no '&' is left, and min turns that into the end of the query.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (percent_decode(pair.substr(0, equals), PlusSign::Space) == name) {
            return equals == std::string_view::npos ? std::string{}
                                                    : percent_decode(pair.substr(equals + 1), PlusSign::Space);
        }
        // Past the last pair, end + 1 exceeds the size, which ends the loop.
        start = end + 1;
    }
    return std::nullopt;
}

namespace {

/// `text` as a decimal number when it is one and nothing else.
template <class Number>
std::optional<Number> whole_number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no leading '+' or spaces. Comparing `end` rejects trailing text such as
    // "12x", and a value too large for Number fails with result_out_of_range.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<ReplyPart> parse_reply_part(std::string_view rest) {
    // Splits at the first slash: "7/0" gives id 7 and index 0, while "7/0/1" fails because "0/1"
    // is not a whole number.
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto id = whole_number<std::uint64_t>(rest.substr(0, slash));
    const auto index = whole_number<std::size_t>(rest.substr(slash + 1));
    if (!id || !index) {
        return std::nullopt;
    }
    return ReplyPart{.id = *id, .index = *index};
}

std::size_t body_limit(std::string_view query, std::size_t command_limit) {
    // Only the presence of "binary" matters here, not its value; parse_invocation refuses an empty
    // one later.
    return query_value(query, "binary") ? command_limit : std::min(command_limit, kJsonBodyLimit);
}

std::string command_name(std::string_view path) {
    // One leading slash is dropped, then the rest is decoded like a query value, so "/a%2Fb" names
    // "a/b".
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    return percent_decode(path, PlusSign::Space);
}

std::variant<Invocation, ProtocolError> parse_invocation(std::string_view path, std::string_view query, Bytes body) {
    Invocation invocation;
    invocation.command = command_name(path);
    if (invocation.command.empty()) {
        return ProtocolError{std::string{messages::kNoCommandName}};
    }
    // In the binary form the JSON comes from the "args" query value and the body is raw bytes;
    // otherwise the body is the JSON.
    const auto binary = query_value(query, "binary");
    // Measured before anything is copied or parsed: a JSON tree takes many times the size of its text.
    const std::size_t json_size = binary ? query_value(query, "args").value_or("").size() : body.size();
    if (json_size > kJsonBodyLimit) {
        return ProtocolError{messages::body_too_large(invocation.command, kJsonBodyLimit)};
    }
    const std::string json_text =
        binary ? query_value(query, "args").value_or("{}") : std::string{body.begin(), body.end()};
    if (!json_text.empty()) {
        auto parsed = parse_bounded_json(json_text);
        if (const auto* error = std::get_if<JsonInputError>(&parsed)) {
            return ProtocolError{*error == JsonInputError::TooDeep
                                     ? messages::arguments_too_deep(invocation.command, kMaxJsonDepth)
                                     : messages::arguments_not_json(invocation.command)};
        }
        invocation.args = std::move(std::get<nlohmann::json>(parsed));
    }
    // Null args, from an empty body or the literal JSON null, become an empty object, so a command
    // without arguments is accepted.
    if (invocation.args.is_null()) {
        invocation.args = nlohmann::json::object();
    }
    if (!invocation.args.is_object()) {
        return ProtocolError{messages::arguments_not_object(invocation.command)};
    }
    if (binary) {
        // The binary name must be non-empty and must not clash with a JSON argument:
        // "?binary=data&args={"data":1}" is refused.
        if (binary->empty() || invocation.args.contains(*binary)) {
            return ProtocolError{messages::bad_binary_argument(invocation.command)};
        }
        invocation.binary_arg.emplace(*binary, std::move(body));
    }
    return invocation;
}

HttpReply encode_reply(Reply reply) {
    return std::visit(
        [](auto&& value) -> HttpReply {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, JsonReply>) {
                // Dumped compactly (indent -1), with invalid UTF-8 replaced rather than thrown on,
                // so a reply holding bad text still encodes.
                return {200, "application/json",
                        to_bytes(value.value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))};
            } else if constexpr (std::is_same_v<T, BytesReply>) {
                return {200, "application/octet-stream", std::move(value.bytes)};
            } else {
                return {400, "application/json",
                        to_bytes(value.value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))};
            }
        },
        std::move(reply));
}

} // namespace brisel::webview
