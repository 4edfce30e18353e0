#include "webview/gtk/page_sandbox.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <vector>

#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>

namespace brisel::webview::gtk {

namespace {

/// What WebKit runs to confine its processes: bubblewrap, and the proxy that filters their bus access.
constexpr const char* kBubblewrap = "bwrap";
constexpr const char* kBusProxy = "xdg-dbus-proxy";
/// The proxy's end of the readiness pipe, as the proxy's `--fd` names it.
constexpr int kProxyReadyFd = 3;
/// The proxy's socket, in the folder bound into the sandbox (or in the sandbox's own /tmp).
constexpr const char* kSocketName = "bus";
/// The longest wait for the trial; it takes milliseconds, but a machine under heavy load is slow. A trial
/// that takes longer counts as failed: the page then runs unconfined rather than the program not at all.
constexpr int kTrialTimeoutMs = 10'000;

std::string found_program(const char* name) {
    gchar* path = g_find_program_in_path(name);
    std::string found = path != nullptr ? path : "";
    g_free(path);
    return found;
}

/// The last line of bubblewrap's complaint, without its line end.
std::string last_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    const std::size_t line_start = text.rfind('\n');
    return line_start == std::string::npos ? text : text.substr(line_start + 1);
}

} // namespace

SandboxTrial::SandboxTrial() {
    const std::string bubblewrap = found_program(kBubblewrap);
    if (bubblewrap.empty()) {
        m_reason = std::string{kBubblewrap} + " is not installed";
        finish();
        return;
    }
    const std::string proxy = found_program(kBusProxy);
    if (proxy.empty()) {
        m_reason = std::string{kBusProxy} + " is not installed";
        finish();
        return;
    }
    // A folder of the session's runtime folder, bound writable into the sandbox as WebKit binds its own
    // there; where none can be made, the proxy listens in the sandbox's own /tmp.
    const std::string runtime_folder = g_get_user_runtime_dir();
    std::string folder = runtime_folder + "/brisel-pdf-sandbox-trial-XXXXXX";
    if (g_mkdir_with_parents(runtime_folder.c_str(), 0700) == 0 && g_mkdtemp(folder.data()) != nullptr) {
        m_socket_folder = folder;
    }
    const std::string socket_folder = m_socket_folder.empty() ? std::string{"/tmp"} : m_socket_folder;
    const char* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string bus_address = bus != nullptr && *bus != '\0' ? bus : "unix:path=/nonexistent";

    // As WebKit runs the bus proxy and the page's process: new user, process, network, IPC and host-name
    // namespaces; the system's folders that WebKit binds (read-only, and those it requires without "-try"
    // required here too), a new /proc and /dev, a private /tmp, and a folder bound writable; then
    // xdg-dbus-proxy inside, which reports on its `--fd` once it listens.
    std::vector<std::string> arguments{bubblewrap, "--unshare-all", "--die-with-parent", "--new-session"};
    const auto add = [&arguments](std::initializer_list<std::string> words) {
        arguments.insert(arguments.end(), words);
    };
    add({"--ro-bind", "/etc", "/etc"});
    for (const char* folder : {"/sys/block", "/sys/bus", "/sys/class", "/sys/dev", "/sys/devices"}) {
        add({"--ro-bind", folder, folder});
    }
    for (const char* folder : {"/usr", "/lib", "/lib64"}) {
        add({"--ro-bind-try", folder, folder});
    }
    add({"--ro-bind", proxy, proxy, "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp"});
    if (!m_socket_folder.empty()) {
        add({"--bind", m_socket_folder, m_socket_folder});
    }
    add({"--", proxy, "--fd=" + std::to_string(kProxyReadyFd), bus_address, socket_folder + "/" + kSocketName,
         "--filter"});
    std::vector<const gchar*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);

    int ready[2];
    if (!g_unix_open_pipe(ready, FD_CLOEXEC, nullptr)) {
        m_reason = std::string{"no pipe for the trial of "} + kBubblewrap + ": " + g_strerror(errno);
        finish();
        return;
    }
    const auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    // The launcher closes our copy of the proxy's end once it is gone, so the pipe ends with the proxy.
    g_subprocess_launcher_take_fd(launcher.get(), ready[1], kProxyReadyFd);
    m_ready_fd = ready[0];
    GError* error = nullptr;
    m_process = GObjectPtr<GSubprocess>::adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
    if (!m_process) {
        m_reason = std::string{kBubblewrap} + " cannot be started: " + error->message;
        g_error_free(error);
        finish();
    }
}

SandboxTrial::~SandboxTrial() {
    if (!m_finished && m_process) {
        // Never waited for (the program ended first): the proxy ends with its pipe, bubblewrap with it.
        g_subprocess_force_exit(m_process.get());
    }
    finish();
}

const std::optional<std::string>& SandboxTrial::unavailable_reason() {
    if (m_finished) {
        return m_reason;
    }
    pollfd ready{.fd = m_ready_fd, .events = POLLIN, .revents = 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, kTrialTimeoutMs);
    } while (polled < 0 && errno == EINTR);
    char byte = 0;
    const bool listens = polled > 0 && ::read(m_ready_fd, &byte, 1) == 1;
    if (!listens) {
        if (polled == 0) {
            g_subprocess_force_exit(m_process.get());
        }
        gchar* complaint = nullptr;
        GError* error = nullptr;
        if (!g_subprocess_communicate_utf8(m_process.get(), nullptr, nullptr, nullptr, &complaint, &error)) {
            // Without bubblewrap's own words, the reason still says that the sandbox cannot start.
            g_warning("cannot read why %s failed: %s", kBubblewrap, error->message);
            g_error_free(error);
        }
        const std::string detail = last_line(complaint != nullptr ? complaint : "");
        g_free(complaint);
        m_reason = std::string{kBubblewrap} + " cannot start WebKit's sandbox here" +
                   (polled == 0 ? std::string{": no answer within "} + std::to_string(kTrialTimeoutMs) + " ms"
                                : (detail.empty() ? "" : ": " + detail));
    }
    // Closing our end of the pipe ends the proxy, and bubblewrap with it; GLib reaps them.
    finish();
    return m_reason;
}

void SandboxTrial::finish() {
    m_finished = true;
    if (m_ready_fd >= 0) {
        ::close(m_ready_fd);
        m_ready_fd = -1;
    }
    if (!m_socket_folder.empty()) {
        g_unlink((m_socket_folder + "/" + kSocketName).c_str());
        g_rmdir(m_socket_folder.c_str());
        m_socket_folder.clear();
    }
    // GLib reaps the trial's processes even after the last reference is gone.
    m_process.reset();
}

void confine_page_process(WebKitWebContext* web_context, const std::optional<std::filesystem::path>& extension_folder,
                          SandboxTrial& trial) {
    if (const auto& reason = trial.unavailable_reason()) {
        g_warning("the page's process runs without a sandbox: %s", reason->c_str());
        return;
    }
    webkit_web_context_set_sandbox_enabled(web_context, TRUE);
    if (extension_folder) {
        webkit_web_context_add_path_to_sandbox(web_context, extension_folder->c_str(), TRUE);
    }
}

} // namespace brisel::webview::gtk
