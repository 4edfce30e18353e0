/*
 * A top-level GTK window hosting one WebKit view for a configured page. The constructor builds the
 * window, the view with its injected scripts and settings, and the signal connections. A close is
 * first asked of the page through an async JavaScript call, and the window is destroyed only on an
 * explicit true or after the page's process has ended. When that process ends, `PageRestarts`
 * decides between reloading the page with a restart query and showing a notice page. If the
 * notice's process ends too, a GTK label replaces the view. Navigations go through
 * `decide_navigation`. Whole-reply messages go to the runtime's `HeldReplies`. A shared pointer to
 * `this` lets async callbacks see whether the window still exists. `on_destroy` clears the widget
 * pointers, so later calls do nothing.
 */
#include "webview/gtk/main_window.hpp"

#include <string_view>

#include "context/config_values.hpp"
#include "context/window_icon.hpp"
#include "webview/gtk/gtk_runtime.hpp"
#include "webview/gtk/held_replies.hpp"
#include "webview/gtk/webkit_compat.hpp"
#include "webview/gtk/whole_reply_message.hpp"
#include "webview/messages.hpp"
#include "webview/navigation_policy.hpp"
#include "webview/page_bridge.hpp"

namespace brisel::webview::gtk {

namespace {

// The trailing slash is part of the prefix, so a URI must start with the page origin followed by
// "/" to count as the window's own page.
std::string own_page_prefix() { return std::string{context::kPageOrigin} + "/"; }

/// Never a second view: new-window navigations are decided (and refused) in decide-policy already.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The icon pixels are wrapped without a copy as 8-bit RGBA with alpha. Each row is
// `kWindowIconSize * 4` bytes, for example 256 bytes for a 64-pixel icon. The pixbuf takes its own
// reference to the GBytes, so this one is dropped at once.
GObjectPtr<GdkPixbuf> icon_pixbuf() {
    const auto pixels = context::window_icon_pixels();
    GBytes* bytes = g_bytes_new_static(pixels.data(), pixels.size());
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, context::kWindowIconSize,
                                  context::kWindowIconSize, context::kWindowIconSize * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

} // namespace

MainWindow::MainWindow(GtkRuntime& runtime, GtkApplication* app, WebKitWebContext* web_context,
                       const context::WindowConfig& config, bool controlled_by_automation)
    : m_runtime{runtime}, m_label{config.label}, m_page{config.page}, m_alive{std::make_shared<MainWindow*>(this)} {
    m_window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(m_window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(m_window), config.resizable ? TRUE : FALSE);
    // Size hints are set only when at least one minimum is positive; the other minimum stays 0.
    if (config.min_width > 0 || config.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = config.min_width;
        hints.min_height = config.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // A null pixbuf leaves the window with the toolkit's default icon.
    if (const auto icon = icon_pixbuf()) {
        gtk_window_set_icon(GTK_WINDOW(m_window), icon.get());
    }

    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    const std::string bridge = bridge_script(std::string{context::kIpcOrigin} + "/");
    // The compatibility script is added before the bridge. Both run at document start in the top
    // frame only, so subframes get neither.
    for (const std::string& source : {std::string{engine_compatibility_script()}, bridge}) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        // The content manager holds its own reference to the script, so this one is released right
        // after adding it.
        webkit_user_script_unref(script);
    }

    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    configure_view_settings(settings.get());

    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                          content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                          controlled_by_automation ? TRUE : FALSE, nullptr));
    m_content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(m_content), GTK_WIDGET(m_view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_content);

    // Each handler id is stored with its instance, so all seven can be disconnected in
    // `on_destroy` or in the destructor.
    m_delete_signal = {m_window, g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete_event), this)};
    m_destroy_signal = {m_window, g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this)};
    m_policy_signal = {m_view, g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this)};
    m_create_signal = {m_view, g_signal_connect(m_view, "create", G_CALLBACK(refuse_new_view), nullptr)};
    m_terminated_signal = {
        m_view, g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this)};
    m_message_signal = {m_view, g_signal_connect(m_view, "user-message-received", G_CALLBACK(on_user_message), this)};
    m_load_signal = {m_view, g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this)};

    gtk_widget_show_all(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
}

MainWindow::~MainWindow() {
    *m_alive = nullptr;
    // A null `m_window` means `on_destroy` already ran. Otherwise the handlers are disconnected
    // first, so `gtk_widget_destroy` does not call `on_destroy` on an object being destructed.
    if (m_window != nullptr) {
        m_delete_signal.disconnect();
        m_destroy_signal.disconnect();
        m_policy_signal.disconnect();
        m_create_signal.disconnect();
        m_terminated_signal.disconnect();
        m_message_signal.disconnect();
        m_load_signal.disconnect();
        gtk_widget_destroy(m_window);
    }
}

void MainWindow::load_page() {
    if (m_view != nullptr) {
        webkit_web_view_load_uri(m_view, (own_page_prefix() + m_page).c_str());
    }
}

bool MainWindow::shows_own_page() const {
    if (m_view == nullptr) {
        return false;
    }
    const gchar* uri = webkit_web_view_get_uri(m_view);
    // A view with nothing loaded has a null URI, and that counts as not showing the window's own
    // page.
    return uri != nullptr && std::string_view{uri}.starts_with(own_page_prefix());
}

void MainWindow::run_script(const std::string& script) {
    if (m_view != nullptr) {
        // The result is ignored: no callback or cancellable is passed.
        webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

void MainWindow::set_focus() {
    if (m_window == nullptr) {
        return;
    }
    // A minimized window stays minimized; a visible one is raised when it is not already in front.
    GdkWindow* surface = gtk_widget_get_window(m_window);
    const bool minimized = surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // `gtk_window_present` runs only for a visible, non-minimized window that is not already
    // active.
    if (gtk_widget_get_visible(m_window) && !minimized && !gtk_window_is_active(GTK_WINDOW(m_window))) {
        gtk_window_present(GTK_WINDOW(m_window));
    }
}

void MainWindow::destroy() {
    if (m_window != nullptr) {
        gtk_widget_destroy(m_window);
    }
}

void MainWindow::request_close() {
    // A foreign page or a page without a running process cannot answer the close guard, so the
    // window is destroyed at once.
    if (!shows_own_page() || m_page_terminated) {
        destroy();
        return;
    }
    const std::string_view body = close_request_function();
    // The heap weak pointer is the callback's user data, and `on_close_answer` takes ownership of
    // it.
    webkit_web_view_call_async_javascript_function(m_view, body.data(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, on_close_answer,
                                                   new std::weak_ptr<MainWindow*>{m_alive});
}

void MainWindow::on_close_answer(GObject* view, GAsyncResult* result, gpointer self_ref) {
    // The unique_ptr frees the weak pointer on every path through the callback.
    const std::unique_ptr<std::weak_ptr<MainWindow*>> weak{static_cast<std::weak_ptr<MainWindow*>*>(self_ref)};
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // Only an explicit true lets the close go ahead. An answer that is missing or not a boolean may come
    // from a page that still holds unsaved changes: the window stays, and the page can still close it.
    const bool answered = value != nullptr && jsc_value_is_boolean(value);
    const bool go_ahead = answered && jsc_value_to_boolean(value);
    if (error != nullptr) {
        g_warning("the page could not answer the close request: %s", error->message);
        g_error_free(error);
    } else if (!answered) {
        g_warning("the page answered the close request with something other than true or false");
    }
    if (value != nullptr) {
        g_object_unref(value);
    }
    const auto alive = weak->lock();
    // The window is destroyed only if it still exists, and only if the page answered true or its
    // process ended while the answer was pending.
    if (alive && *alive != nullptr && (go_ahead || (*alive)->m_page_terminated)) {
        (*alive)->destroy();
    }
}

gboolean MainWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<MainWindow*>(self)->request_close();
    return TRUE; // the page decides; the window is destroyed when it lets the close go ahead
}

void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    // The flag is set before handling the end, so a close request in the meantime skips the page
    // and destroys the window directly.
    window->m_page_terminated = true;
    window->after_page_ended(reason);
}

void MainWindow::after_page_ended(WebKitWebProcessTerminationReason reason) {
    const int code = static_cast<int>(reason);
    // `stopped()` means the not-restarted notice page is already showing and its process has now
    // ended too. A GTK label is the last fall-back.
    if (m_restarts.stopped()) {
        g_warning("the page's process ended (reason %d) while the window told why the page stopped", code);
        show_notice_in_window();
        return;
    }
    // `restart_after_end` is given the current time and decides whether another restart is still
    // allowed. The warning below names the limit as `kEndsThatStop` ends within `kSpan`.
    if (m_restarts.restart_after_end(PageRestarts::Clock::now())) {
        // The drafts are on disk: the new page reads them when the user opens a document again.
        g_warning("the page's process ended (reason %d); the page starts again", code);
        // The extra query string lets the reloaded page be told apart from a first load.
        webkit_web_view_load_uri(m_view, (own_page_prefix() + m_page + "?" + std::string{kRestartedPageQuery}).c_str());
        return;
    }
    g_warning("the page's process ended (reason %d) %zu times within %lld s; the page is not started again", code,
              PageRestarts::kEndsThatStop, static_cast<long long>(PageRestarts::kSpan.count()));
    // Outside our own page's address: the notice takes no commands, and a close goes ahead at once.
    webkit_web_view_load_html(m_view, not_restarted_page().c_str(), nullptr);
}

void MainWindow::show_notice_in_window() {
    // A hidden view means the label has already been packed. Returning here keeps labels from
    // stacking up.
    if (!gtk_widget_get_visible(GTK_WIDGET(m_view))) {
        return; // shown already
    }
    GtkWidget* notice = gtk_label_new(std::string{messages::kPageNotRestarted}.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(notice), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(notice), 60);
    gtk_label_set_justify(GTK_LABEL(notice), GTK_JUSTIFY_CENTER);
    gtk_widget_set_margin_start(notice, 24);
    gtk_widget_set_margin_end(notice, 24);
    gtk_box_pack_start(GTK_BOX(m_content), notice, TRUE, TRUE, 0);
    gtk_widget_hide(GTK_WIDGET(m_view));
    gtk_widget_show(notice);
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // A page whose process runs is shown again: from now on its own close guard decides.
    if (event == WEBKIT_LOAD_COMMITTED) {
        // A commit clears the terminated flag, for a restarted page as well as the notice, so a
        // close goes back through the page.
        static_cast<MainWindow*>(self)->m_page_terminated = false;
    }
}

gboolean MainWindow::on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
    // Returning FALSE leaves other message names to other handlers.
    if (g_strcmp0(webkit_user_message_get_name(message), kWholeReplyMessage) != 0) {
        return FALSE;
    }
    auto* window = static_cast<MainWindow*>(self);
    // The same rule as for commands: only the main window showing our own page takes replies.
    if (window->m_label != context::kMainWindowLabel || !window->shows_own_page()) {
        refuse_whole_reply(message, errors::outside_main_page());
        return TRUE;
    }
    window->m_runtime.held_replies().answer_whole(view, message);
    return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    window->m_delete_signal.disconnect();
    window->m_destroy_signal.disconnect();
    window->m_policy_signal.disconnect();
    window->m_create_signal.disconnect();
    window->m_terminated_signal.disconnect();
    window->m_message_signal.disconnect();
    window->m_load_signal.disconnect();
    // Clearing the pointers makes `load_page`, `run_script`, `set_focus`, `destroy` and
    // `shows_own_page` do nothing after the widgets are gone.
    window->m_window = nullptr;
    window->m_content = nullptr;
    window->m_view = nullptr;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
    // Other decision types, such as responses, get WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationTarget::NewWindow
                                                                              : NavigationTarget::SameView;
    // A navigation counts as a user link click only when it is a link click made with a user
    // gesture.
    const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                         webkit_navigation_action_is_user_gesture(action);
    const NavigationVerdict verdict =
        uri == nullptr
            ? NavigationVerdict::Refuse
            : decide_navigation(uri, target, clicked ? NavigationCause::UserLinkClick : NavigationCause::Other);
    switch (verdict) {
    case NavigationVerdict::Show:
        return FALSE;
    case NavigationVerdict::OpenInSystem:
        webkit_policy_decision_ignore(decision);
        // The view ignores the navigation whether or not the system open succeeds, and the open's
        // result is discarded.
        static_cast<void>(static_cast<MainWindow*>(self)->m_runtime.platform_services().open_with_system(uri));
        return TRUE;
    case NavigationVerdict::Refuse:
        break;
    }
    // Reached only for `Refuse`, including when the request has no URI; the other verdicts return
    // inside the switch.
    g_warning("navigation refused: %s", uri != nullptr ? uri : "(none)");
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

} // namespace brisel::webview::gtk
