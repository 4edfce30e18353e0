#pragma once
// The bridge object injected at document start into the main view's page of our own scheme. Its presence
// tells the page it runs in the desktop program; the page-side module (web/src/platform/) talks to it.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brisel::webview {

/// The script that defines globalThis.__BRISEL_SHELL__ (event listeners, the close-request hook and the
/// command channel's address).
[[nodiscard]] std::string bridge_script(std::string_view ipc_base_url);

/// Fills gaps of the browser engine that the front-end relies on: async iteration over a ReadableStream
/// (PDF.js text extraction reads its text stream with `for await`).
[[nodiscard]] std::string_view engine_compatibility_script();

/// The script that delivers one event to the page's listeners.
[[nodiscard]] std::string event_script(std::string_view event, const nlohmann::ordered_json& payload);

/// The body of the async function that asks the page whether a close request may go ahead; it resolves
/// true (destroy the window) unless a close handler cancelled the request, and false at once when one does.
[[nodiscard]] std::string_view close_request_function();

} // namespace brisel::webview
