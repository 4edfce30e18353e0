#pragma once
// An input stream over bytes in memory whose every read answers at most a given number of bytes.

#include <gio/gio.h>

namespace brisel::webview::gtk {

/// A stream over `bytes` (a reference is taken) whose reads answer at most `max_read` bytes each, whatever
/// the reader asks for; pollable, so asynchronous reads complete on the caller's main loop, not a thread.
[[nodiscard]] GInputStream* short_read_stream_new(GBytes* bytes, gsize max_read);

} // namespace brisel::webview::gtk
