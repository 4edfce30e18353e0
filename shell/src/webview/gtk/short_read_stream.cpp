/*
 * Subclasses GMemoryInputStream with a per-instance cap on each read. The class init replaces
 * read_fn with a function that shrinks the requested count to the cap and passes the call on to
 * the memory stream's own read. The factory sets the cap and adds the bytes. Until then, the
 * instance init's G_MAXSIZE leaves reads uncapped.
 */
#include "webview/gtk/short_read_stream.hpp"

#include <algorithm>

namespace {

struct BriselShortReadStream {
    GMemoryInputStream parent;
    gsize max_read;
};

struct BriselShortReadStreamClass {
    GMemoryInputStreamClass parent_class;
};

// NOLINTNEXTLINE: GObject's type boilerplate
G_DEFINE_TYPE(BriselShortReadStream, brisel_short_read_stream, G_TYPE_MEMORY_INPUT_STREAM)

gssize short_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    // The cast works because the parent instance is the struct's first member.
    const gsize limit = reinterpret_cast<BriselShortReadStream*>(stream)->max_read;
    // The memory stream's non-blocking and asynchronous reads come through this function as well.
    return G_INPUT_STREAM_CLASS(brisel_short_read_stream_parent_class)
        ->read_fn(stream, buffer, std::min(count, limit), cancellable, error);
}

void brisel_short_read_stream_class_init(BriselShortReadStreamClass* type_class) {
    G_INPUT_STREAM_CLASS(type_class)->read_fn = short_read;
}

void brisel_short_read_stream_init(BriselShortReadStream* stream) { stream->max_read = G_MAXSIZE; }

} // namespace

namespace brisel::webview::gtk {

GInputStream* short_read_stream_new(GBytes* bytes, gsize max_read) {
    auto* stream = static_cast<BriselShortReadStream*>(g_object_new(brisel_short_read_stream_get_type(), nullptr));
    // A cap of 0 is raised to 1, because a read that answers 0 bytes signals the end of the
    // stream.
    stream->max_read = std::max<gsize>(max_read, 1);
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), bytes);
    return G_INPUT_STREAM(stream);
}

} // namespace brisel::webview::gtk
