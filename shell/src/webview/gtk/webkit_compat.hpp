#pragma once
// WebKitGTK settings and version differences, kept in one place.

#include <webkit2/webkit2.h>

namespace brisel::webview::gtk {

/// The browser view's settings: scripts on, developer tools off, the canvas filter feature on (PDF blur
/// areas are drawn through it).
void configure_view_settings(WebKitSettings* settings);

} // namespace brisel::webview::gtk
