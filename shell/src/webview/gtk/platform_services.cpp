/*
 * Carries out the service commands with GTK: a native save dialog, the title, close and destroy of
 * a window found by its label, a restart that replaces the process, detached background threads,
 * idle callbacks on the main loop, and opening an address with its default program. Window lookups
 * go through the runtime: a label names a MainWindow, whose view's toplevel is the GtkWindow the
 * calls act on. The save dialog runs asynchronously: its state lives on the heap from
 * show_save_dialog until the response handler, which releases the dialog and calls the caller's
 * callback.
 */
#include "webview/gtk/platform_services.hpp"

#include <cctype>
#include <thread>

#include <gtk/gtk.h>

#include "webview/gtk/gobject_ptr.hpp"
#include "webview/gtk/gtk_runtime.hpp"
#include "webview/gtk/main_window.hpp"
#include "webview/gtk/software_rendering.hpp"
#include "webview/own_program.hpp"

namespace brisel::webview::gtk {

namespace {

/// GTK's file-filter patterns are case-sensitive: each extension is offered in both cases.
std::string case_blind_pattern(std::string_view extension) {
    std::string pattern = "*.";
    // Each letter becomes a bracket of both cases, and characters without case stay as they are:
    // "pdf" gives "*.[pP][dD][fF]", "7z" gives "*.7[zZ]".
    for (const char c : extension) {
        const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += std::string{"["} + lower + upper + "]";
        }
    }
    return pattern;
}

// Heap state of one open save dialog: it holds the dialog's reference and the caller's callback,
// and is deleted by the response handler.
struct DialogCall {
    GObjectPtr<GtkFileChooserNative> dialog;
    std::function<void(std::optional<std::filesystem::path>)> done;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer call_pointer) {
    // Takes ownership of the call, so it is deleted on every path out of this handler.
    const std::unique_ptr<DialogCall> call{static_cast<DialogCall*>(call_pointer)};
    std::optional<std::filesystem::path> chosen;
    // Any response other than accept, or an accept without a file name, passes nullopt to the
    // callback.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path{file};
            g_free(file);
        }
    }
    // Later emissions must not reach the call, which is deleted when this handler returns.
    g_signal_handlers_disconnect_by_data(dialog, call_pointer);
    // The dialog is still emitting this signal: let it go once the emission is over.
    g_idle_add(
        [](gpointer native) -> gboolean {
            g_object_unref(native);
            return G_SOURCE_REMOVE;
        },
        call->dialog.release());
    // Runs while the dialog is still emitting; the dialog's reference is released only later, by
    // the idle callback.
    call->done(std::move(chosen));
}

// Null when the label names no window, a window of another kind, a window without a view, or a
// view whose toplevel is not yet a GtkWindow.
GtkWindow* toplevel_of(GtkRuntime& runtime, std::string_view label) {
    auto* window = dynamic_cast<MainWindow*>(runtime.get_window(label));
    if (window == nullptr || window->view() == nullptr) {
        return nullptr;
    }
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(window->view()));
    return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

} // namespace

void GtkPlatformServices::show_save_dialog(std::string_view window_label, SaveDialogOptions options,
                                           std::function<void(std::optional<std::filesystem::path>)> done) {
    // With no toplevel found, the dialog opens without a parent.
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        options.title.c_str(), toplevel_of(m_runtime, window_label), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    if (options.default_path) {
        const std::filesystem::path suggested{*options.default_path};
        // A relative suggestion such as "out/report.pdf" sets only the name "report.pdf" and
        // leaves the chooser's folder alone.
        if (suggested.has_parent_path() && suggested.is_absolute()) {
            gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
        }
        gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
    }
    for (const SaveDialogFilter& entry : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.name.c_str());
        for (const std::string& extension : entry.extensions) {
            gtk_file_filter_add_pattern(filter, case_blind_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the floating reference
    }
    // The call adopts the reference from gtk_file_chooser_native_new, which keeps the dialog alive
    // until the response.
    auto* call = new DialogCall{GObjectPtr<GtkFileChooserNative>::adopt(native), std::move(done)};
    g_signal_connect(native, "response", G_CALLBACK(on_dialog_response), call);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

std::optional<std::string> GtkPlatformServices::window_title(std::string_view window_label) {
    GtkWindow* window = toplevel_of(m_runtime, window_label);
    if (window == nullptr) {
        return std::nullopt;
    }
    const gchar* title = gtk_window_get_title(window);
    return std::string{title != nullptr ? title : ""};
}

void GtkPlatformServices::request_window_close(std::string_view window_label) {
    if (GtkWindow* window = toplevel_of(m_runtime, window_label)) {
        gtk_window_close(window); // the same close request as the window's close button
    }
}

void GtkPlatformServices::destroy_window(std::string_view window_label) {
    // Goes through the window's own destroy rather than GTK, so it also works when the window has
    // no view; an unknown label does nothing.
    if (Window* window = m_runtime.get_window(window_label)) {
        window->destroy();
    }
}

void GtkPlatformServices::restart() {
    // Give up the single-instance name first, so that the new process does not hand itself over to this one.
    if (GApplication* app = g_application_get_default()) {
        if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
        }
    }
    // Reaching the next line means the exec did not replace this process.
    const std::string failure = exec_own_program(m_runtime.process_arguments());
    g_warning("restart failed: %s", failure.c_str());
}

void GtkPlatformServices::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    // Whether the event reached any window is not reported to the caller.
    static_cast<void>(m_runtime.emit(event, payload));
}

// The thread is never joined: the task must hold everything it uses.
void GtkPlatformServices::run_in_background(std::function<void()> task) { std::thread{std::move(task)}.detach(); }

void GtkPlatformServices::run_on_main_thread(std::function<void()> task) {
    // The task runs once; the destroy notify then deletes its heap copy, and also does so if the
    // source is removed before it runs.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>{std::move(task)},
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool GtkPlatformServices::open_with_system(const std::string& uri) {
    GError* error = nullptr;
    auto launch = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    withhold_drawing_switch(launch.get());
    const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), launch.get(), &error);
    // The error is only logged; the caller learns the outcome from the returned value alone.
    if (error != nullptr) {
        g_warning("cannot open %s with its default application: %s", uri.c_str(), error->message);
        g_error_free(error);
    }
    return launched;
}

} // namespace brisel::webview::gtk
