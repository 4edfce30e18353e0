/*
 * Routes a granted service command to its handler and makes sure it gets an answer. find_handler
 * searches each kind's handler table in turn for the full command name. dispatch runs that handler
 * with a ServiceCall carrying the arguments, window label, platform, shared reply channel and the
 * shared ServiceState. It turns a failed Status or an escaping exception into a Rejection.
 * in_background moves slow work to a worker and sends its reply on the main thread, with guarded
 * turning exceptions into rejections.
 */
#include "webview/service_commands.hpp"

#include <algorithm>
#include <array>
#include <new>

#include "webview/messages.hpp"
#include "webview/service_commands/service_call.hpp"

namespace brisel::webview {

namespace service {

// Allocation failure gets its own message; other standard exceptions add their what() text;
// anything else gets the generic failure.
Reply guarded(const std::function<Reply()>& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return Rejection{std::string{messages::kOutOfMemory}};
    } catch (const std::exception& error) {
        return Rejection{std::string{messages::kInternalFailure} + ": " + error.what()};
    } catch (...) {
        return Rejection{std::string{messages::kInternalFailure} + "."};
    }
}

void ServiceCall::in_background(std::function<Reply()> work) const {
    // The platform is captured by pointer and the reply channel by shared pointer, so neither
    // depends on the ServiceCall outliving this call.
    platform.run_in_background([platform = &platform, reply = reply, work = std::move(work)]() {
        // Held in a shared_ptr so the main-thread task stays copyable, as std::function requires,
        // yet can still move the reply into send.
        auto answer = std::make_shared<Reply>(guarded(work));
        platform->run_on_main_thread([reply, answer] { reply->send(std::move(*answer)); });
    });
}

namespace {

/// Closes a file the page opened, or forgets an update offered to it.
Status close_resource(const ServiceCall& call) {
    const auto rid = call.args.resource_id("rid");
    if (!rid.ok()) {
        return rid.failure();
    }
    // The resource is dropped from the shared state before null is answered.
    call.state->resources.erase(rid.value());
    call.reply->send(JsonReply{nullptr});
    return {};
}

constexpr std::array kResourceCommands{ServiceHandler{"plugin:resources|close", close_resource}};

/// The handler of the service command `command`, or null when this program offers no such command.
const ServiceHandler* find_handler(std::string_view command) {
    // The tables are searched in this order, and the first handler with a matching name wins.
    for (const auto kind : {event_and_window_commands(), file_commands(), draft_commands(), update_commands(),
                            std::span<const ServiceHandler>{kResourceCommands}}) {
        if (const auto found = std::ranges::find(kind, command, &ServiceHandler::command); found != kind.end()) {
            return &*found;
        }
    }
    return nullptr;
}

} // namespace

} // namespace service

ServiceCommands::ServiceCommands(PlatformServices& platform, std::shared_ptr<const update::Updater> updater,
                                 std::filesystem::path draft_folder)
    : m_platform{platform}, m_state{
                                std::make_shared<service::ServiceState>(std::move(updater), std::move(draft_folder))} {}

ServiceCommands::~ServiceCommands() = default;

// Uses the same lookup as dispatch, so a command dispatch would reject as unknown has no limit
// either.
std::optional<std::size_t> service_command_body_limit(std::string_view command) {
    const service::ServiceHandler* handler = service::find_handler(command);
    if (handler == nullptr) {
        return std::nullopt;
    }
    return handler->body_limit;
}

void ServiceCommands::dispatch(Invocation invocation, ReplyChannel reply_channel) {
    // Shared so that handlers and their background or dialog callbacks can still answer after
    // dispatch returns.
    const auto reply = std::make_shared<ReplyChannel>(std::move(reply_channel));
    // Copied so the name can still be quoted in the catch messages below.
    const std::string command = invocation.command;
    const service::ServiceHandler* handler = service::find_handler(command);
    if (handler == nullptr) {
        reply->send(errors::unknown_command(command));
        return;
    }
    try {
        CommandArguments args{invocation};
        // The handler either has answered, or has started work that will answer; a non-ok Status
        // means nothing was sent yet.
        const Status run = handler->run(service::ServiceCall{.args = args,
                                                             .window_label = invocation.window_label,
                                                             .reply = reply,
                                                             .platform = m_platform,
                                                             .state = m_state});
        // A bad argument, found before the handler answered, becomes the page's rejection here.
        if (!run.ok()) {
            reply->send(Rejection{run.error()});
        }
    } catch (const std::bad_alloc&) {
        reply->send(Rejection{std::string{messages::kOutOfMemory}});
    } catch (const std::exception& error) {
        // No worker thread could be started, for one.
        reply->send(Rejection{std::string{messages::kInternalFailure} + " ao executar o comando " + command + ": " +
                              error.what()});
    }
}

} // namespace brisel::webview
