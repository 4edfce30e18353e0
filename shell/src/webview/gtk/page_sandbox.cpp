#include "webview/gtk/page_sandbox.hpp"

#include <string>

#include <glib.h>

namespace brisel::webview::gtk {

namespace {

/// What WebKit runs to confine its processes: bubblewrap, and the proxy that filters their bus access.
constexpr const char* kBubblewrap = "bwrap";
constexpr const char* kBusProxy = "xdg-dbus-proxy";

/// Why the page cannot be confined here, or nothing when it can. WebKit ends the page's process when
/// bubblewrap fails, so it is tried once as WebKit runs it: new user, process, network and IPC namespaces
/// over a read-only view of the system.
std::optional<std::string> sandbox_unavailable_reason() {
    gchar* bubblewrap = g_find_program_in_path(kBubblewrap);
    if (bubblewrap == nullptr) {
        return std::string{kBubblewrap} + " is not installed";
    }
    gchar* proxy = g_find_program_in_path(kBusProxy);
    if (proxy == nullptr) {
        g_free(bubblewrap);
        return std::string{kBusProxy} + " is not installed";
    }
    g_free(proxy);
    gchar* true_program = g_find_program_in_path("true");
    const gchar* argv[] = {bubblewrap,
                           "--ro-bind",
                           "/",
                           "/",
                           "--unshare-all",
                           "--die-with-parent",
                           "--new-session",
                           "--",
                           true_program != nullptr ? true_program : "/bin/true",
                           nullptr};
    gint status = 0;
    gchar* errors = nullptr;
    GError* error = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                      static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_CLOEXEC_PIPES),
                                      nullptr, nullptr, nullptr, &errors, &status, &error);
    g_free(true_program);
    g_free(bubblewrap);
    std::optional<std::string> reason;
    if (!ran) {
        reason = std::string{kBubblewrap} + " cannot be started: " + error->message;
        g_error_free(error);
    } else if (!g_spawn_check_wait_status(status, nullptr)) {
        std::string detail = errors != nullptr ? errors : "";
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) {
            detail.pop_back();
        }
        reason = std::string{kBubblewrap} + " cannot make its namespaces here" + (detail.empty() ? "" : ": " + detail);
    }
    g_free(errors);
    return reason;
}

} // namespace

void confine_page_process(WebKitWebContext* web_context, const std::optional<std::filesystem::path>& extension_folder) {
    if (const auto reason = sandbox_unavailable_reason()) {
        g_warning("the page's process runs without a sandbox: %s", reason->c_str());
        return;
    }
    webkit_web_context_set_sandbox_enabled(web_context, TRUE);
    if (extension_folder) {
        webkit_web_context_add_path_to_sandbox(web_context, extension_folder->c_str(), TRUE);
    }
}

} // namespace brisel::webview::gtk
