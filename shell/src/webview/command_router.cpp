/*
 * Puts every page call through the router's checks. `gate` refuses any call made before
 * `accept_calls` and any call the permission authority denies for that window and origin. `admit`
 * applies that same gate before a body is read, then looks up the body limit. `route` applies it
 * again with the body in hand and hands the call to the service or program handler. Because both
 * paths share `gate`, a call refused early gets the same refusal it would have met when routed.
 */
#include "webview/command_router.hpp"

#include <exception>

#include "base/log.hpp"
#include "webview/service_commands.hpp"

namespace brisel::webview {

namespace {

constexpr std::string_view kLogTarget = "brisel::router";

} // namespace

CommandRouter::CommandRouter(PermissionAuthority permissions, ServiceHandler services, ProgramHandler program,
                             BodyLimits program_limits)
    : m_permissions{std::move(permissions)}, m_services{std::move(services)}, m_program{std::move(program)},
      m_program_limits{std::move(program_limits)} {}

std::optional<Rejection> CommandRouter::gate(const std::string& command, std::string_view window_label,
                                             PageOrigin origin) const {
    // `m_accepting` turns true only through `accept_calls`; until then even a permitted command is
    // refused as not started.
    if (!m_accepting) {
        return errors::refused(messages::kNotStarted);
    }
    if (const auto refusal = m_permissions.refusal(command, window_label, origin)) {
        return errors::refused(*refusal);
    }
    return std::nullopt;
}

std::variant<std::size_t, Rejection> CommandRouter::admit(const std::string& command, std::string_view window_label,
                                                          PageOrigin origin) const {
    if (auto refusal = gate(command, window_label, origin)) {
        return std::move(*refusal);
    }
    // A service command's limit comes from the framework's table, a program command's from
    // `m_program_limits`; with no limits function every program command is unknown, and a name
    // neither lookup knows gets no limit and is rejected below.
    const auto limit = is_service_command(command) ? service_command_body_limit(command)
                                                   : (m_program_limits ? m_program_limits(command) : std::nullopt);
    if (!limit) {
        return errors::unknown_command(command);
    }
    return *limit;
}

void CommandRouter::route(Invocation invocation, PageOrigin origin, ReplyChannel reply) {
    // Copied because the invocation is moved into a handler below, while the name is still needed
    // for the unknown and failure replies and the log line.
    const std::string command = invocation.command;
    if (auto refusal = gate(command, invocation.window_label, origin)) {
        reply.send(std::move(*refusal));
        return;
    }
    try {
        if (is_service_command(command)) {
            m_services(std::move(invocation), std::move(reply));
            return;
        }
        // The program handler gets the channel by reference so it may keep it to answer later; a
        // false return means it did not know the command, and the router answers it as unknown.
        if (!m_program || !m_program(std::move(invocation), reply)) {
            reply.send(errors::unknown_command(command));
        }
    } catch (const std::exception& error) {
        // Only `std::exception` is caught: its message goes to the log, and the page is answered
        // with a generic internal failure naming the command.
        log::warn(kLogTarget, "command " + command + " failed: " + error.what());
        reply.send(errors::internal_failure(command));
    }
}

} // namespace brisel::webview
