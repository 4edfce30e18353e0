#pragma once
// A page command as the framework hands it to the command handler, and the reply channel it answers on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace brisel::webview {

using Bytes = std::vector<std::uint8_t>;

/// One command sent by a page.
struct Invocation {
    std::string command;
    /// The named arguments, one JSON object.
    nlohmann::json args = nlohmann::json::object();
    /// A byte-array argument that crossed as the raw request body instead of JSON: its name and bytes.
    std::optional<std::pair<std::string, Bytes>> binary_arg;
    /// Label of the window whose page sent the command.
    std::string window_label;
};

/// A success answered as JSON.
struct JsonReply {
    nlohmann::ordered_json value;
};
/// A success answered as a raw binary body.
struct BytesReply {
    Bytes bytes;
};
/// A failure: the value (usually a message string) with which the page's call rejects.
struct Rejection {
    nlohmann::ordered_json value;
};

using Reply = std::variant<JsonReply, BytesReply, Rejection>;

/// Answers one invocation exactly once; later sends are ignored. Move-only.
class ReplyChannel {
public:
    explicit ReplyChannel(std::function<void(Reply)> send) : m_send{std::move(send)} {}
    ReplyChannel(ReplyChannel&&) = default;
    ReplyChannel& operator=(ReplyChannel&&) = default;
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;

    void send(Reply reply) {
        if (auto send = std::exchange(m_send, nullptr)) {
            send(std::move(reply));
        }
    }
    [[nodiscard]] bool answered() const { return !m_send; }

private:
    std::function<void(Reply)> m_send;
};

} // namespace brisel::webview
