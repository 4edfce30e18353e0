#pragma once
// Large byte replies held for the view that made the call. The call itself answers with a descriptor;
// the page then takes the bytes in parts over the command scheme, fetched side by side, or whole through
// the page extension as a sealed memory file, which spares the scheme's many small pieces.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <webkit2/webkit2.h>

#include "webview/invocation.hpp"

namespace brisel::webview::gtk {

class HeldReplies {
public:
    /// Replies above this size are held; smaller ones travel as the call's own response.
    static constexpr std::size_t kHeldReplyBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kParts = 8;

    HeldReplies() = default;
    HeldReplies(const HeldReplies&) = delete;
    HeldReplies& operator=(const HeldReplies&) = delete;

    /// Holds `bytes` for `view` and answers the id the page asks for them by.
    [[nodiscard]] std::uint64_t hold(Bytes bytes, WebKitWebView* view);

    /// Part `index` of reply `id`, once, for the view that holds it; null otherwise. The bytes stay alive
    /// while the returned reference does.
    [[nodiscard]] GBytes* take_part(std::uint64_t id, std::size_t index, WebKitWebView* view);

    /// Answers the page extension's request for a whole reply (`message`, sent from `view`): the reply's size
    /// with a sealed memory file holding it, or the page's message when there is no such reply.
    void answer_whole(WebKitWebView* view, WebKitUserMessage* message);

    /// Part `index` of a reply of `size` bytes starts at `index * part_share(size)`.
    [[nodiscard]] static std::size_t part_share(std::size_t size) { return (size + kParts - 1) / kParts; }

private:
    /// Replies whose bytes a page never took (it reloaded, or failed half way) are dropped beyond this many.
    static constexpr std::size_t kMaxHeld = 4;

    struct Held {
        std::shared_ptr<const Bytes> bytes;
        WebKitWebView* view;
        std::vector<bool> served;
    };

    std::map<std::uint64_t, Held> m_replies;
    std::uint64_t m_next_id{1};
};

/// Refuses the page extension's request for a whole reply with the page's message.
void refuse_whole_reply(WebKitUserMessage* request, const Rejection& rejection);

} // namespace brisel::webview::gtk
