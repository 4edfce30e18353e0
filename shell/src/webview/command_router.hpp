#pragma once
// The command router: every page call passes its checks in one order, and every call is answered.
//   1. before the setup hook has run, every call is refused;
//   2. the permission authority refuses what the calling window may not call;
//   3. the framework's service commands go to their handler;
//   4. the program's handler gets the rest; a command it does not know is rejected as unknown, one that
//      throws is rejected as an internal failure, and one it dropped unanswered is rejected as such.
// No toolkit: a backend feeds it calls and delivers the replies its channels send.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "webview/invocation.hpp"
#include "webview/permissions.hpp"

namespace brisel::webview {

class CommandRouter {
public:
    /// Answers a granted service command (the framework's own).
    using ServiceHandler = std::function<void(Invocation, ReplyChannel)>;
    /// Answers one of the program's commands; false when it does not know the command. It may keep the
    /// channel (moved out) to answer later.
    using ProgramHandler = std::function<bool(Invocation, ReplyChannel&)>;

    /// `program_limits` names the program's commands and the most each call's body may carry.
    CommandRouter(PermissionAuthority permissions, ServiceHandler services, ProgramHandler program,
                  BodyLimits program_limits = {});
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;

    /// Calls are taken from now on (the program has finished its setup).
    void accept_calls() { m_accepting = true; }

    /// Checks a call of `command` from the window `window_label`, whose page is of `origin`, before its body
    /// is read: the refusal `route` would give for any body (not started, not permitted, unknown), or else
    /// the most its body may carry.
    [[nodiscard]] std::variant<std::size_t, Rejection> admit(const std::string& command, std::string_view window_label,
                                                             PageOrigin origin) const;

    /// Routes one call from the window `invocation.window_label`, whose page is of `origin`.
    void route(Invocation invocation, PageOrigin origin, ReplyChannel reply);

private:
    /// Checks 1 and 2: the refusal of a call that may not be made now, by this window and page.
    [[nodiscard]] std::optional<Rejection> gate(const std::string& command, std::string_view window_label,
                                                PageOrigin origin) const;

    PermissionAuthority m_permissions;
    ServiceHandler m_services;
    ProgramHandler m_program;
    BodyLimits m_program_limits;
    bool m_accepting{false};
};

} // namespace brisel::webview
