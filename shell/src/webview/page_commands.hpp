#pragma once
// The toolkit-free side of the page's commands, as every backend wires it: the command router with the
// compiled permission table, the framework's service commands with the update service and the drafts'
// folder, and the program's own handler. A backend feeds it the calls its channel receives and provides the
// platform services.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "context/app_context.hpp"
#include "update/installer.hpp"
#include "webview/application.hpp"
#include "webview/command_router.hpp"
#include "webview/service_commands.hpp"

namespace brisel::webview {

class PageCommands {
public:
    /// `app` and `platform` must outlive this. `launcher` is the backend's way of starting an installer;
    /// `draft_folder` holds the page's drafts.
    PageCommands(Application& app, PlatformServices& platform, const context::AppContext& context,
                 CommandHandler program, BodyLimits program_limits, std::shared_ptr<update::InstallerLauncher> launcher,
                 std::filesystem::path draft_folder);
    PageCommands(const PageCommands&) = delete;
    PageCommands& operator=(const PageCommands&) = delete;

    /// Calls are taken from now on (the program has finished its setup).
    void accept_calls() { m_router.accept_calls(); }

    /// See `CommandRouter::admit`.
    [[nodiscard]] std::variant<std::size_t, Rejection> admit(const std::string& command, std::string_view window_label,
                                                             PageOrigin origin) const {
        return m_router.admit(command, window_label, origin);
    }

    /// See `CommandRouter::route`.
    void route(Invocation invocation, PageOrigin origin, ReplyChannel reply) {
        m_router.route(std::move(invocation), origin, std::move(reply));
    }

private:
    ServiceCommands m_service_commands;
    CommandRouter m_router;
};

} // namespace brisel::webview
