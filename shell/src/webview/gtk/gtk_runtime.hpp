#pragma once
// The GTK 3 + WebKitGTK 4.1 backend: GApplication for the single instance and the event loop, one
// WebKitWebView per configured window, the page scheme answered from the asset table and the command
// channel scheme.

#include <memory>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview/application.hpp"
#include "webview/gtk/gobject_ptr.hpp"
#include "webview/gtk/held_replies.hpp"
#include "webview/gtk/platform_services.hpp"
#include "webview/page_commands.hpp"

namespace brisel::webview::gtk {

class MainWindow;
class SandboxTrial;

class GtkRuntime final : public Application, public ServiceHost {
public:
    GtkRuntime(context::AppContext context, Builder::Parts parts);
    ~GtkRuntime() override;

    [[nodiscard]] std::optional<RunError> run();

    // Application
    [[nodiscard]] const context::AppContext& context() const override { return m_context; }
    [[nodiscard]] bool emit(std::string_view event, const nlohmann::ordered_json& payload) override;
    [[nodiscard]] Window* get_window(std::string_view label) override;
    [[nodiscard]] std::vector<std::string> process_arguments() const override;
    [[nodiscard]] bool open_with_default_application(const std::filesystem::path& file) override;
    [[nodiscard]] std::filesystem::path temp_dir() const override;

    // ServiceHost
    [[nodiscard]] bool claim_single_instance(SecondInstanceHandler on_second_instance) override;

    /// Checks a call of `command` from `window` before its body is read: the refusal, or the most its body
    /// may carry.
    [[nodiscard]] std::variant<std::size_t, Rejection> admit(const MainWindow& window,
                                                             const std::string& command) const;
    /// Hands one command that came through the channel from `window` to the router.
    void handle_invocation(MainWindow& window, Invocation invocation, ReplyChannel reply);
    /// The window whose view is `view`, or null.
    [[nodiscard]] MainWindow* window_of(WebKitWebView* view);
    [[nodiscard]] GtkPlatformServices& platform_services() { return m_platform_services; }
    [[nodiscard]] HeldReplies& held_replies() { return m_held_replies; }

protected:
    [[nodiscard]] const ManagedStates& states() const override { return m_parts.states; }

private:
    void on_activate();
    void on_forwarded_launch(GVariant* parameter);
    void create_web_context();

    context::AppContext m_context;
    Builder::Parts m_parts;
    GtkPlatformServices m_platform_services{*this};
    PageCommands m_commands;
    HeldReplies m_held_replies;
    GObjectPtr<GtkApplication> m_app;
    GObjectPtr<WebKitWebContext> m_web_context;
    /// Started as the run starts, so that it runs beside the display's and the bus's set-up; awaited
    /// before the page's first process.
    std::unique_ptr<SandboxTrial> m_sandbox_trial;
    std::vector<std::unique_ptr<MainWindow>> m_windows;
    SecondInstanceHandler m_on_second_instance;
    bool m_started{false};
};

} // namespace brisel::webview::gtk
