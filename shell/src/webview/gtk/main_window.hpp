#pragma once
// One configured window: a GtkApplicationWindow holding the browser view of our own pages.

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "context/app_context.hpp"
#include "webview/application.hpp"
#include "webview/gtk/gobject_ptr.hpp"
#include "webview/page_restarts.hpp"

namespace brisel::webview::gtk {

class GtkRuntime;

class MainWindow final : public Window {
public:
    MainWindow(GtkRuntime& runtime, GtkApplication* app, WebKitWebContext* web_context,
               const context::WindowConfig& config, bool controlled_by_automation);
    ~MainWindow() override;

    [[nodiscard]] const std::string& label() const override { return m_label; }
    void set_focus() override;
    void destroy() override;

    /// Loads the configured page from the page scheme.
    void load_page();
    /// True while the view shows a page of our own scheme (commands and events are for those only).
    [[nodiscard]] bool shows_own_page() const;
    [[nodiscard]] WebKitWebView* view() const { return m_view; }
    void run_script(const std::string& script);

private:
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_close_answer(GObject* view, GAsyncResult* result, gpointer self_ref);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    void request_close();
    /// Starts the page again after its process ended, or says in the window why it is not started again.
    void after_page_ended(WebKitWebProcessTerminationReason reason);
    /// The last resort once not even the notice page could run: the notice as a label in place of the view.
    void show_notice_in_window();

    GtkRuntime& m_runtime;
    std::string m_label;
    std::string m_page;
    GtkWidget* m_window{nullptr};   // owned by GTK; destroyed with the window
    GtkWidget* m_content{nullptr};  // child of m_window: the view, or the label that replaces it
    WebKitWebView* m_view{nullptr}; // child of m_content
    SignalConnection m_delete_signal;
    SignalConnection m_destroy_signal;
    SignalConnection m_policy_signal;
    SignalConnection m_create_signal;
    SignalConnection m_terminated_signal;
    SignalConnection m_load_signal;
    SignalConnection m_message_signal;
    /// The page's process has ended and no page has replaced it yet: nothing is left in the page to guard,
    /// so a close goes ahead.
    bool m_page_terminated{false};
    PageRestarts m_restarts;
    /// Shared with pending close answers, which may arrive after this window is gone.
    std::shared_ptr<MainWindow*> m_alive;
};

} // namespace brisel::webview::gtk
