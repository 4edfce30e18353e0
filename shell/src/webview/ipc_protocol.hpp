#pragma once
// The command channel's wire form. The page posts each command to ipc://localhost/<command>:
//   - named JSON arguments as the request body, or
//   - with "?binary=<name>&args=<JSON>", one byte-array argument as the raw body and the others in the query,
// so large byte arrays never cross as JSON number arrays. Replies: 200 with application/json or
// application/octet-stream for a success, 400 with a JSON value for a rejection.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "webview/invocation.hpp"

namespace brisel::webview {

struct HttpReply {
    int status{200};
    std::string content_type;
    Bytes body;
};

/// Why a request did not become an invocation (a message for the page).
struct ProtocolError {
    std::string message;
};

/// A part of a held reply, as a part request names it.
struct ReplyPart {
    std::uint64_t id{0};
    std::size_t index{0};
};

/// The part that `rest`, the path after the held replies' prefix, names: "<id>/<index>", both decimal
/// numbers and nothing else; nothing otherwise.
[[nodiscard]] std::optional<ReplyPart> parse_reply_part(std::string_view rest);

/// The command name that a request's path (still percent-encoded, "/" first) names; empty when none.
[[nodiscard]] std::string command_name(std::string_view path);

/// The most the body of a call may carry, given its query (still percent-encoded) and `command_limit`, the
/// most its command takes: the raw bytes of a binary argument may fill that, while JSON arguments never take
/// more than `kJsonBodyLimit`, whatever the command, since their parsed tree is many times their size (a
/// byte array as JSON numbers, eighteen times).
[[nodiscard]] std::size_t body_limit(std::string_view query, std::size_t command_limit);

/// Builds the invocation from the request's path and query (both still percent-encoded) and its body. The
/// arguments must be one JSON object of at most `kJsonBodyLimit` bytes, nested at most `kMaxJsonDepth`
/// levels deep; larger ones are refused before they are parsed.
[[nodiscard]] std::variant<Invocation, ProtocolError> parse_invocation(std::string_view path, std::string_view query,
                                                                       Bytes body);

/// The HTTP form of a reply.
[[nodiscard]] HttpReply encode_reply(Reply reply);

/// The value of `name` in a query string ("a=1&b=2"), percent-decoded; nothing when absent.
[[nodiscard]] std::optional<std::string> query_value(std::string_view query, std::string_view name);

} // namespace brisel::webview
