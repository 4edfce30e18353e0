#pragma once
// Constant texts of the configuration that more than one module reads.

#include <string_view>

namespace brisel::context {

inline constexpr std::string_view kProductName = "Brisel PDF Quenfor";
inline constexpr std::string_view kAppIdentifier = "br.com.quenfor.brisel";
inline constexpr std::string_view kWindowTitle = "Brisel PDF - Quenfor";
inline constexpr std::string_view kMainWindowLabel = "main";

/// The page scheme: pages of our own are served as brisel://localhost/<path>.
inline constexpr std::string_view kPageScheme = "brisel";
inline constexpr std::string_view kPageOrigin = "brisel://localhost";
/// The command channel: the page posts each command to ipc://localhost/<command>.
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";
/// The command channel's origin in its plain-HTTP form, named by the policy.
inline constexpr std::string_view kIpcHttpOrigin = "http://ipc.localhost";

/// The page's security policy. 'wasm-unsafe-eval' lets PDF.js compile its WebAssembly image decoders;
/// "ipc:" and the IPC origin let the page reach the command channel. No "ws:" source: a page that could
/// open a socket to any local port could talk to every service on the machine.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; connect-src 'self' ipc: "
    "http://ipc.localhost";

} // namespace brisel::context
