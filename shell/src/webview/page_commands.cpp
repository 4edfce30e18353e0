/*
 * Wires the router to the compiled permission table and to two handlers. One handler passes
 * invocations to the service commands, which own the updater and the drafts' folder. The other
 * passes them to the program's handler and answers false when there is no such handler.
 */
#include "webview/page_commands.hpp"

#include "update/update_setup.hpp"
#include "webview/permissions.hpp"

namespace brisel::webview {

PageCommands::PageCommands(Application& app, PlatformServices& platform, const context::AppContext& context,
                           CommandHandler program, BodyLimits program_limits,
                           std::shared_ptr<update::InstallerLauncher> launcher, std::filesystem::path draft_folder)
    : m_service_commands{platform, update::make_updater(context, std::move(launcher)), std::move(draft_folder)},
      m_router{PermissionAuthority{compiled_permission_table()},
               [this](Invocation invocation, ReplyChannel reply) {
                   // m_service_commands is declared before m_router, so it is already built by the
                   // time the router's captured `this` reaches it.
                   m_service_commands.dispatch(std::move(invocation), std::move(reply));
               },
               [&app, program = std::move(program)](Invocation invocation, ReplyChannel& reply) {
                   // An empty program handler gives false without being called. This handler
                   // borrows the reply channel, while the service path takes it by value.
                   return program && program(app, std::move(invocation), reply);
               },
               std::move(program_limits)} {}

} // namespace brisel::webview
