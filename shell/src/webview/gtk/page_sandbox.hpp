#pragma once
// Confinement of the page's process: the process that parses untrusted PDFs runs in WebKit's sandbox
// (bubblewrap namespaces and a seccomp filter) wherever the system can run it.

#include <filesystem>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "webview/gtk/gobject_ptr.hpp"

namespace brisel::webview::gtk {

/// A trial run of what WebKit's sandbox needs, started early so that it runs beside the window's
/// construction. WebKit ends the whole program when its sandbox cannot start (the bus proxy's launch is a
/// fatal error), so the trial does what WebKit does: bubblewrap makes new namespaces, mounts a new /proc
/// and /dev (which a user namespace may not do where part of /proc is covered by another mount), binds a
/// folder writable, and starts xdg-dbus-proxy inside, which must report that it listens.
class SandboxTrial {
public:
    /// Starts the trial; nothing runs when bubblewrap or xdg-dbus-proxy is missing.
    SandboxTrial();
    ~SandboxTrial();
    SandboxTrial(const SandboxTrial&) = delete;
    SandboxTrial& operator=(const SandboxTrial&) = delete;

    /// Waits for the trial (once; later calls answer the same): why the page cannot be confined here, or
    /// nothing when it can.
    [[nodiscard]] const std::optional<std::string>& unavailable_reason();

private:
    void finish();

    GObjectPtr<GSubprocess> m_process;
    /// Our end of the pipe on which the proxy reports that it listens; its closing ends the proxy.
    int m_ready_fd{-1};
    /// The folder of the proxy's socket, removed after the trial.
    std::string m_socket_folder;
    bool m_finished{false};
    std::optional<std::string> m_reason;
};

/// Turns WebKit's sandbox on for `web_context` when `trial` succeeded, with `extension_folder` (the page
/// extension's folder) readable inside and nothing else of the user's files. Logs one line and leaves the
/// page unconfined otherwise. Call once, before the context starts a process.
void confine_page_process(WebKitWebContext* web_context, const std::optional<std::filesystem::path>& extension_folder,
                          SandboxTrial& trial);

} // namespace brisel::webview::gtk
