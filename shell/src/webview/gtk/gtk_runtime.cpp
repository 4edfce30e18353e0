/*
 * Runs the program on GTK and WebKit. `run` checks the application id, starts the sandbox trial,
 * opens the display, creates the application, starts the services and enters the event loop. The
 * first activation builds the web context and the windows, runs the program's setup, opens the
 * router to calls and loads each page. Page calls reach the command router through
 * `handle_invocation` and `admit`, tagged with the window's label and whether it shows the
 * program's own page. A second launch hands its arguments to the running instance through an
 * application action, and events reach only own-page windows.
 */
#include "webview/gtk/gtk_runtime.hpp"

#include <cstdlib>
#include <filesystem>

#include <glib/gstdio.h>

#include "context/config_values.hpp"
#include "webview/gtk/launch_hand_over.hpp"
#include "webview/gtk/main_window.hpp"
#include "webview/gtk/page_sandbox.hpp"
#include "webview/gtk/software_rendering.hpp"
#include "webview/gtk/uri_schemes.hpp"
#include "webview/ipc_protocol.hpp"
#include "webview/messages.hpp"
#include "webview/page_bridge.hpp"
#include "webview/page_extension_location.hpp"
#include "webview/services.hpp"

namespace brisel::webview::gtk {

namespace {

/// Set by a test that drives the page through WebKit's WebDriver; never set in normal use.
bool automation_requested() {
    // Only the exact value "1" turns automation on; an unset variable or any other value leaves it
    // off.
    const char* value = std::getenv("BRISEL_AUTOMATION");
    return value != nullptr && std::string_view{value} == "1";
}

/// The folder of the page extension (see page_extension_location.hpp). Nothing when it does not exist: the
/// page then takes large replies over the scheme.
std::optional<std::filesystem::path> page_extension_folder() {
    // The link gives the running program's own path, so the extension is looked for beside the
    // program, not in the working folder; the returned string is freed right after use.
    gchar* program = g_file_read_link("/proc/self/exe", nullptr);
    if (program == nullptr) {
        return std::nullopt;
    }
    const std::filesystem::path folder = std::filesystem::path{program}.parent_path();
    g_free(program);
    const std::filesystem::path extensions =
        page_extension_folder_for(folder, {.build_programs = BRISEL_BUILD_PROGRAMS_FOLDER,
                                           .build_extension = BRISEL_PAGE_EXTENSION_BUILD_FOLDER,
                                           .installed_relative = BRISEL_PAGE_EXTENSION_FOLDER});
    std::error_code error;
    // The error-code overload makes an unreadable or missing folder count as absent instead of
    // throwing.
    if (!std::filesystem::is_directory(extensions, error)) {
        return std::nullopt;
    }
    return extensions;
}

/// The program's own folder under the user's data folder: WebKit's data (local storage among it) and the
/// drafts of the page's marks.
std::filesystem::path program_data_folder(const context::AppContext& context) {
    return std::filesystem::path{g_get_user_data_dir()} / context.package.package_name;
}

/// The drafts hold the user's comments: they live in a folder of their own, closed to other users.
std::filesystem::path draft_folder(const context::AppContext& context) {
    return program_data_folder(context) / "drafts";
}

/// Makes `folder` (and any missing parent) and closes it to other users: WebKit makes its files readable to
/// all, and they hold what the page stored (comments among it).
void make_owner_only_folder(const std::filesystem::path& folder) {
    constexpr int kOwnerOnly = 0700;
    // Creating with a mode leaves an already existing folder's mode as it was, so the mode is also
    // set explicitly; a failure only warns and the run goes on.
    if (g_mkdir_with_parents(folder.c_str(), kOwnerOnly) != 0 || g_chmod(folder.c_str(), kOwnerOnly) != 0) {
        g_warning("cannot close %s to other users", folder.c_str());
    }
}

} // namespace

// The command set receives the runtime itself, its platform services, the context, the program's
// command handler and body limits, an installer launcher and the draft folder under the user's
// data folder.
GtkRuntime::GtkRuntime(context::AppContext context, Builder::Parts parts)
    : m_context{std::move(context)}, m_parts{std::move(parts)},
      m_commands{*this,
                 m_platform_services,
                 m_context,
                 m_parts.command_handler,
                 m_parts.body_limits,
                 std::make_shared<update::UnavailableInstallerLauncher>(),
                 draft_folder(m_context)} {}

GtkRuntime::~GtkRuntime() = default;

std::optional<RunError> GtkRuntime::run() {
    const std::string& identifier = m_context.config.identity.identifier;
    if (!g_application_id_is_valid(identifier.c_str())) {
        return RunError{messages::invalid_application_id(identifier)};
    }
    // The trial of WebKit's sandbox runs while the display is opened and the instance registered.
    m_sandbox_trial = std::make_unique<SandboxTrial>();
    // GTK would end the process by itself when it finds no display (as soon as the application registers);
    // report it as a failed run instead.
    if (!gtk_init_check(nullptr, nullptr)) {
        return RunError{std::string{messages::kNoDisplay}};
    }
    // `adopt` takes over the reference `gtk_application_new` returns, and the flags are left at
    // zero.
    m_app =
        GObjectPtr<GtkApplication>::adopt(gtk_application_new(identifier.c_str(), static_cast<GApplicationFlags>(0)));
    // The captureless lambda becomes a plain function pointer through `+`, as a C signal needs;
    // the runtime travels as user data, so it must outlive `m_app`, which it owns.
    g_signal_connect(m_app.get(), "activate",
                     G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<GtkRuntime*>(self)->on_activate(); }),
                     this);
    if (start_services(m_parts.services, *this) == ServiceStart::EndProcess) {
        // The process ends now; finalizing a registered application that never ran only draws a warning.
        static_cast<void>(m_app.release());
        return std::nullopt;
    }
    const std::vector<std::string> arguments = process_arguments();
    // Only the program name reaches GTK, so GApplication never parses the user's options (these
    // are read through `process_arguments`); with no arguments a fixed name is used.
    std::string program = arguments.empty() ? std::string{"brisel-pdf"} : arguments.front();
    char* argv[] = {program.data(), nullptr};
    const int status = g_application_run(G_APPLICATION(m_app.get()), 1, argv);
    // The windows are dropped as soon as the loop returns, while the application and web context
    // still exist.
    m_windows.clear();
    if (status != 0) {
        return RunError{messages::event_loop_ended(status)};
    }
    return std::nullopt;
}

bool GtkRuntime::claim_single_instance(SecondInstanceHandler on_second_instance) {
    GApplication* app = G_APPLICATION(m_app.get());
    m_on_second_instance = std::move(on_second_instance);
    // The forwarding action is added before registering, so the first instance exports it and a
    // later one can call it by name.
    GSimpleAction* action = g_simple_action_new(kForwardLaunchAction, G_VARIANT_TYPE(kForwardLaunchType));
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer self) {
                         static_cast<GtkRuntime*>(self)->on_forwarded_launch(parameter);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);

    GError* error = nullptr;
    // Failing to register, or having no session bus, is not fatal: this instance runs alone and
    // returns true to go on.
    if (!g_application_register(app, nullptr, &error)) {
        g_warning("cannot detect another instance (%s); running on its own", error->message);
        g_error_free(error);
        return true;
    }
    if (!g_application_get_is_remote(app)) {
        if (g_application_get_dbus_connection(app) == nullptr) {
            g_warning("no session bus: cannot detect another instance; running on its own");
        }
        return true;
    }
    // Another instance runs: hand this launch over and end.
    g_action_group_activate_action(G_ACTION_GROUP(app), kForwardLaunchAction, launch_parameter(process_arguments()));
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
        // Flushed so the action call is sent before this process ends on the false return.
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return false;
}

void GtkRuntime::on_forwarded_launch(GVariant* parameter) {
    ForwardedLaunch launch = read_launch_parameter(parameter);
    // With no second-instance handler set, a forwarded launch is ignored.
    if (m_on_second_instance) {
        m_on_second_instance(*this, std::move(launch.argv), launch.working_folder);
    }
}

void GtkRuntime::create_web_context() {
    prefer_processor_drawing_without_gpu();
    const std::string& package = m_context.package.package_name;
    const std::string data_folder = program_data_folder(m_context).string();
    const std::string cache_folder = std::string{g_get_user_cache_dir()} + "/" + package;
    // Both folders are made and closed to others before WebKit is pointed at them.
    make_owner_only_folder(data_folder);
    make_owner_only_folder(cache_folder);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr);
    m_web_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data));
    // The web context keeps the data manager, so this local reference is dropped.
    g_object_unref(data);
    register_uri_schemes(m_web_context.get(), *this);
    const auto extensions = page_extension_folder();
    confine_page_process(m_web_context.get(), extensions, *m_sandbox_trial);
    if (extensions) {
        webkit_web_context_set_web_extensions_directory(m_web_context.get(), extensions->c_str());
        // The extension gets the page origin with a trailing slash as its start-up data.
        webkit_web_context_set_web_extensions_initialization_user_data(
            m_web_context.get(), g_variant_new_string((std::string{context::kPageOrigin} + "/").c_str()));
    } else {
        g_warning("the page extension was not found; large replies take the slower path");
    }

    if (automation_requested()) {
        webkit_web_context_set_automation_allowed(m_web_context.get(), TRUE);
        // Under WebDriver the session is named after the package, and each request for a web view
        // gets the main window's view, or null when no main window with a view exists.
        g_signal_connect(m_web_context.get(), "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                             auto* runtime = static_cast<GtkRuntime*>(self);
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, runtime->m_context.package.package_name.c_str());
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer runtime_pointer) {
                                                  auto* owner = static_cast<GtkRuntime*>(runtime_pointer);
                                                  // `get_window` returns the base `Window`, and only a
                                                  // `MainWindow` has a view to give.
                                                  auto* window = dynamic_cast<MainWindow*>(
                                                      owner->get_window(context::kMainWindowLabel));
                                                  return window != nullptr ? window->view() : nullptr;
                                              }),
                                              self);
                         }),
                         this);
    }
}

void GtkRuntime::on_activate() {
    // Set-up happens once; a later activation only brings the main window forward.
    if (m_started) {
        if (Window* window = get_window(context::kMainWindowLabel)) {
            window->set_focus();
        }
        return;
    }
    m_started = true;
    create_web_context();
    const bool automation = automation_requested();
    for (const context::WindowConfig& config : m_context.config.windows) {
        m_windows.push_back(std::make_unique<MainWindow>(*this, m_app.get(), m_web_context.get(), config, automation));
    }
    // Setup runs after the windows exist but before the router accepts calls and before any page
    // loads, so no page call can arrive mid-setup.
    if (m_parts.setup) {
        m_parts.setup(*this);
    }
    // Until this point every call is refused as not started; the pages are loaded only after it.
    m_commands.accept_calls();
    for (const auto& window : m_windows) {
        window->load_page();
    }
}

void GtkRuntime::handle_invocation(MainWindow& window, Invocation invocation, ReplyChannel reply) {
    // The label is always taken from the receiving window, whatever the invocation carried, so
    // permissions are judged for the window the call really came from.
    invocation.window_label = window.label();
    m_commands.route(std::move(invocation), window.shows_own_page() ? PageOrigin::Local : PageOrigin::Remote,
                     std::move(reply));
}

std::variant<std::size_t, Rejection> GtkRuntime::admit(const MainWindow& window, const std::string& command) const {
    // The same label and origin as in `handle_invocation`, so a call admitted here is judged by
    // `route` with the same refusal rules.
    return m_commands.admit(command, window.label(), window.shows_own_page() ? PageOrigin::Local : PageOrigin::Remote);
}

MainWindow* GtkRuntime::window_of(WebKitWebView* view) {
    for (const auto& window : m_windows) {
        // A null view never matches, not even a window whose view is also null.
        if (view != nullptr && window->view() == view) {
            return window.get();
        }
    }
    return nullptr;
}

bool GtkRuntime::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    // The script is built once and run in each window showing the program's own page; with two
    // windows, one of them remote, it runs once and returns true.
    const std::string script = event_script(event, payload);
    bool sent = false;
    for (const auto& window : m_windows) {
        if (window->shows_own_page()) {
            window->run_script(script);
            sent = true;
        }
    }
    return sent;
}

Window* GtkRuntime::get_window(std::string_view label) {
    for (const auto& window : m_windows) {
        // A window without a view is passed over, so callers get either a window with a view or
        // null.
        if (window->label() == label && window->view() != nullptr) {
            return window.get();
        }
    }
    return nullptr;
}

std::vector<std::string> GtkRuntime::process_arguments() const { return read_process_arguments(); }

bool GtkRuntime::open_with_default_application(const std::filesystem::path& file) {
    GError* error = nullptr;
    // The path is made absolute first, since a file URI names an absolute path; a failure is
    // logged with GLib's message and returns false.
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, &error);
    if (uri == nullptr) {
        g_warning("cannot open %s with its default application: %s", file.c_str(), error->message);
        g_error_free(error);
        return false;
    }
    const bool launched = m_platform_services.open_with_system(uri);
    g_free(uri);
    return launched;
}

std::filesystem::path GtkRuntime::temp_dir() const { return g_get_tmp_dir(); }

} // namespace brisel::webview::gtk

namespace brisel::webview {

// The build-and-run step of the builder, provided by the backend that is linked in.
std::optional<RunError> Builder::run(context::AppContext context) && {
    // The runtime lives on this frame for the whole run, which keeps the `this` pointers given to
    // signals valid until `run` returns.
    gtk::GtkRuntime runtime{std::move(context), std::move(m_parts)};
    return runtime.run();
}

} // namespace brisel::webview
