#pragma once
// The two schemes of our views: "brisel" serves pages from the asset table, "ipc" carries page commands.

#include <webkit2/webkit2.h>

namespace brisel::webview::gtk {

class GtkRuntime;

/// Registers both schemes on `web_context` (secure, CORS-enabled), answered by `runtime`.
void register_uri_schemes(WebKitWebContext* web_context, GtkRuntime& runtime);

} // namespace brisel::webview::gtk
