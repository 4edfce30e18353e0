#include "webview/command_router.hpp"

#include <exception>

#include "base/log.hpp"

namespace brisel::webview {

namespace {

constexpr std::string_view kLogTarget = "brisel::router";

} // namespace

CommandRouter::CommandRouter(PermissionAuthority permissions, ServiceHandler services, ProgramHandler program)
    : m_permissions{std::move(permissions)}, m_services{std::move(services)}, m_program{std::move(program)} {}

void CommandRouter::route(Invocation invocation, PageOrigin origin, ReplyChannel reply) {
    const std::string command = invocation.command;
    if (!m_accepting) {
        reply.send(errors::refused("o programa ainda não terminou de iniciar."));
        return;
    }
    if (const auto refusal = m_permissions.refusal(command, invocation.window_label, origin)) {
        reply.send(errors::refused(*refusal));
        return;
    }
    try {
        if (is_service_command(command)) {
            m_services(std::move(invocation), std::move(reply));
            return;
        }
        if (!m_program || !m_program(std::move(invocation), reply)) {
            reply.send(errors::unknown_command(command));
        }
    } catch (const std::exception& error) {
        log::warn(kLogTarget, "command " + command + " failed: " + error.what());
        reply.send(errors::internal_failure(command));
    }
}

} // namespace brisel::webview
