/*
 * Keeps large byte replies in a map keyed by a rising id, each tied to the view that asked for it
 * and carrying one served flag per part. `hold` stores the bytes and evicts the oldest entry once
 * `kMaxHeld` are held. `take_part` hands out each part once, as a GBytes that shares ownership of
 * the bytes. `answer_whole` hands the whole reply over as a sealed memory file in the reply to a
 * user message. The two paths exclude each other: once a part has been served the whole request is
 * refused, and a whole reply removes the entry, so no part can be taken after it.
 */
#include "webview/gtk/held_replies.hpp"
#include "webview/messages.hpp"

#include <algorithm>

#include <gio/gunixfdlist.h>

#include "webview/gtk/sealed_memory_file.hpp"
#include "webview/gtk/whole_reply_message.hpp"

namespace brisel::webview::gtk {

namespace {

Rejection hand_over_failed() { return {std::string{messages::kReplyNotHandedOver}}; }

} // namespace

// Ids come from `m_next_id`, which starts at 1 and only increases, so an id is never reused within
// a run.
std::uint64_t HeldReplies::hold(Bytes bytes, WebKitWebView* view) {
    if (m_replies.size() >= kMaxHeld) {
        // The map is ordered by id and ids only grow, so `begin()` is the lowest and oldest id.
        // Evicting before the insert keeps the map at no more than `kMaxHeld` entries.
        m_replies.erase(m_replies.begin()); // the oldest
    }
    const std::uint64_t id = m_next_id++;
    m_replies.emplace(id, Held{std::make_shared<const Bytes>(std::move(bytes)), view, std::vector<bool>(kParts)});
    return id;
}

GBytes* HeldReplies::take_part(std::uint64_t id, std::size_t index, WebKitWebView* view) {
    const auto it = m_replies.find(id);
    if (it == m_replies.end() || index >= kParts || it->second.view != view || it->second.served[index]) {
        return nullptr;
    }
    Held& held = it->second;
    // Worked example: for 10 bytes the share is (10+7)/8 = 2. Part 4 starts at 8 and has 2 bytes.
    // Part 5 starts at min(10, 10) = 10 and has 0 bytes. Trailing parts can therefore be empty,
    // and the `min` calls keep their start and size inside the buffer.
    const std::size_t share = part_share(held.bytes->size());
    const std::size_t start = std::min(held.bytes->size(), index * share);
    const std::size_t size = std::min(held.bytes->size() - start, share);
    // The slice points into the held buffer without copying it. This heap copy of the shared_ptr
    // is the slice's own reference, which the free function deletes when GLib drops the GBytes.
    auto* keeper = new std::shared_ptr<const Bytes>{held.bytes};
    GBytes* slice = g_bytes_new_with_free_func(
        held.bytes->data() + start, size,
        [](gpointer data) { delete static_cast<std::shared_ptr<const Bytes>*>(data); }, keeper);
    held.served[index] = true;
    // Only when all `kParts` flags are set is the entry erased. A reply whose parts are never all
    // fetched stays until `kMaxHeld` evicts it.
    if (std::ranges::all_of(held.served, [](bool served) { return served; })) {
        m_replies.erase(it); // the slices being read keep the bytes alive
    }
    return slice;
}

void HeldReplies::answer_whole(WebKitWebView* view, WebKitUserMessage* message) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT64)) {
        refuse_whole_reply(message, errors::unknown_reply());
        return;
    }
    const auto it = m_replies.find(g_variant_get_uint64(parameters));
    // A reply is taken whole only before any of its parts: the page takes one path or the other.
    if (it == m_replies.end() || it->second.view != view ||
        std::ranges::any_of(it->second.served, [](bool served) { return served; })) {
        refuse_whole_reply(message, errors::unknown_reply());
        return;
    }
    // The local shared_ptr keeps the bytes alive after the entry is erased, until the file has
    // been written and the size read.
    const std::shared_ptr<const Bytes> bytes = std::move(it->second.bytes);
    m_replies.erase(it);
    auto file = sealed_memory_file(*bytes);
    if (!file.ok()) {
        g_warning("cannot hand a reply of %zu bytes over: %s", bytes->size(), file.error().c_str());
        refuse_whole_reply(message, hand_over_failed());
        return;
    }
    GUnixFDList* descriptors = g_unix_fd_list_new();
    GError* error = nullptr;
    // The list keeps a duplicate; ours closes with `file`.
    if (g_unix_fd_list_append(descriptors, file.value().get(), &error) < 0) {
        g_warning("cannot hand a reply of %zu bytes over: %s", bytes->size(), error->message);
        g_error_free(error);
        g_object_unref(descriptors);
        refuse_whole_reply(message, hand_over_failed());
        return;
    }
    // Success and refusal share the message name but differ in parameter type: a uint64 size with
    // one descriptor here, a string in `refuse_whole_reply`.
    webkit_user_message_send_reply(
        message, webkit_user_message_new_with_fd_list(
                     kWholeReplyMessage, g_variant_new_uint64(static_cast<guint64>(bytes->size())), descriptors));
    g_object_unref(descriptors);
}

void refuse_whole_reply(WebKitUserMessage* request, const Rejection& rejection) {
    // A rejection whose value is a JSON string is sent as that string. Any other JSON value is
    // sent as its serialized text.
    const std::string text = rejection.value.is_string() ? rejection.value.get<std::string>() : rejection.value.dump();
    webkit_user_message_send_reply(request,
                                   webkit_user_message_new(kWholeReplyMessage, g_variant_new_string(text.c_str())));
}

} // namespace brisel::webview::gtk
