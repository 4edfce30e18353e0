#pragma once
// The bridge object injected at document start into the main view's page of our own scheme. Its presence
// tells the page it runs in the desktop program; the page-side module (web/src/platform/) talks to it.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brisel::webview {

/// The global function a platform may install before the bridge script runs, to hand a held byte reply over
/// directly: given the reply's id it answers a promise of the bytes as an ArrayBuffer. The bridge offers it
/// as `receiveReplyBytes`; without it the page fetches the reply's parts over the command channel.
inline constexpr std::string_view kDirectByteReceiver = "__BRISEL_RECEIVE_REPLY__";

/// The script that defines globalThis.__BRISEL_SHELL__ (event listeners, the close-request hook, the
/// command channel's address and, when installed, the direct byte receiver).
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
