#pragma once
// A page command as the framework hands it to its handlers, the replies it may get, and the reply channel
// that answers it. The one request/reply vocabulary of the shell: the framework's own commands and the
// program's commands both speak it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "webview/messages.hpp"

namespace brisel::webview {

using Bytes = std::vector<std::uint8_t>;

/// One command sent by a page.
struct Invocation {
    /// The bare command name, compared exactly.
    std::string command;
    /// The named arguments, one JSON object.
    nlohmann::json args = nlohmann::json::object();
    /// A byte-array argument that crossed as the raw request body instead of JSON: its name and bytes.
    std::optional<std::pair<std::string, Bytes>> binary_arg;
    /// Label of the window whose page sent the command.
    std::string window_label;
};

/// A success answered as JSON (member order kept).
struct JsonReply {
    nlohmann::ordered_json value;
};
/// A success answered as a raw binary body.
struct BytesReply {
    Bytes bytes;
};
/// A failure: the value (usually the user's message) with which the page's call rejects.
struct Rejection {
    nlohmann::ordered_json value;
};

using Reply = std::variant<JsonReply, BytesReply, Rejection>;

/// What one call's body may carry at most, set per command beside each command's definition: a command
/// whose body is read in whole before it runs must not let a page fill the shell's memory.
/// Arguments that are small JSON (names, tokens, options).
inline constexpr std::size_t kJsonBodyLimit = 64 * 1024;
/// A byte array as big as the largest PDF the program takes (512 MiB).
inline constexpr std::size_t kBytesBodyLimit = 536'870'912;

/// The most the body of a call of `command` may carry; nothing for a command name the answering side does not
/// know. Asked before the body is read.
using BodyLimits = std::function<std::optional<std::size_t>(std::string_view command)>;

/// The rejections that the framework itself gives (their texts: messages.hpp).
namespace errors {
[[nodiscard]] inline Rejection unknown_command(std::string_view command) {
    return {messages::unknown_command(command)};
}
[[nodiscard]] inline Rejection invalid_arguments(std::string_view command, std::string_view detail) {
    return {messages::invalid_arguments(command, detail)};
}
[[nodiscard]] inline Rejection refused(std::string_view why) { return {messages::refused(why)}; }
[[nodiscard]] inline Rejection outside_main_page() { return refused(messages::kOutsideMainPage); }
[[nodiscard]] inline Rejection unknown_reply() { return refused(messages::kUnknownReply); }
[[nodiscard]] inline Rejection unanswered(std::string_view command) { return {messages::unanswered(command)}; }
[[nodiscard]] inline Rejection body_too_large(std::string_view command, std::size_t limit) {
    return {messages::body_too_large(command, limit)};
}
[[nodiscard]] inline Rejection internal_failure(std::string_view command) {
    return {messages::internal_failure(command)};
}
} // namespace errors

/// Answers one invocation exactly once: later sends are ignored, and a channel dropped before it answered
/// rejects the call, so the page's promise always settles. Move-only; the last holder is dropped on the
/// thread that may answer the page (the main thread).
class ReplyChannel {
public:
    ReplyChannel(std::string command, std::function<void(Reply)> send)
        : m_command{std::move(command)}, m_send{std::move(send)} {}
    ReplyChannel(ReplyChannel&& other) noexcept
        : m_command{std::move(other.m_command)}, m_send{std::exchange(other.m_send, nullptr)} {}
    ReplyChannel& operator=(ReplyChannel&& other) noexcept {
        if (this != &other) {
            fail_unanswered();
            m_command = std::move(other.m_command);
            m_send = std::exchange(other.m_send, nullptr);
        }
        return *this;
    }
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;
    ~ReplyChannel() { fail_unanswered(); }

    void send(Reply reply) {
        if (auto send = std::exchange(m_send, nullptr)) {
            send(std::move(reply));
        }
    }
    [[nodiscard]] bool answered() const { return !m_send; }
    [[nodiscard]] const std::string& command() const { return m_command; }

private:
    void fail_unanswered() noexcept {
        if (!answered()) {
            // Out of memory while dropping leaves nothing to answer with; a destructor must not throw.
            try {
                send(errors::unanswered(m_command));
            } catch (...) {
            }
        }
    }

    std::string m_command;
    std::function<void(Reply)> m_send;
};

} // namespace brisel::webview
