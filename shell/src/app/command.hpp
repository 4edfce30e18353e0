#pragma once
// Types of the page-command router: what a page command carries in, and the four kinds of reply.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace brisel::app {

using Bytes = std::vector<std::uint8_t>;

/// One command sent by the page.
struct CommandRequest {
    /// The bare command name, compared exactly.
    std::string name;
    /// The named arguments: one JSON object (a missing or null value counts as no arguments).
    nlohmann::json args = nlohmann::json::object();
    /// Fast path for large binary arguments: when set, it carries the command's `bytes` argument as a raw
    /// body, and `args` need not hold `bytes`. Without it, `bytes` arrives in `args` as a JSON array of
    /// integers 0..255.
    std::optional<Bytes> body;
};

/// A success answered as JSON (member order kept).
struct JsonReply {
    nlohmann::ordered_json value;
};

/// A success answered as a raw binary body (not JSON).
struct BytesReply {
    Bytes bytes;
};

/// A failure of the command itself: the Portuguese message the page receives as the call's rejection
/// (sent as a JSON string).
struct CommandFailure {
    std::string message;
};

/// The router's own refusal: the command never ran. Kept apart from `CommandFailure` so the page can tell
/// "the shell does not offer this" from "the command failed".
struct RouterError {
    enum class Kind {
        UnknownCommand,   ///< no command of that exact name; the handler did not take it
        InvalidArguments, ///< an argument is missing or of the wrong JSON type
    };
    Kind kind;
    /// An English detail for logs and the rejection text (e.g. "missing argument `token`").
    std::string detail;
};

using CommandReply = std::variant<JsonReply, BytesReply, CommandFailure, RouterError>;

} // namespace brisel::app
