#pragma once
// Confinement of the page's process: the process that parses untrusted PDFs runs in WebKit's sandbox
// (bubblewrap namespaces and a seccomp filter) wherever the system can run it.

#include <filesystem>
#include <optional>

#include <webkit2/webkit2.h>

namespace brisel::webview::gtk {

/// Turns WebKit's sandbox on for `web_context` when bubblewrap can make its namespaces here, with
/// `extension_folder` (the page extension's folder) readable inside and nothing else of the user's files.
/// Logs one line and leaves the page unconfined otherwise. Call once, before the context starts a process.
void confine_page_process(WebKitWebContext* web_context, const std::optional<std::filesystem::path>& extension_folder);

} // namespace brisel::webview::gtk
