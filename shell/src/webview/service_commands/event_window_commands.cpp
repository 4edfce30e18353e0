// The events between pages, the window's title, close and destroy, and the process restart.

#include <array>

#include "webview/messages.hpp"
#include "webview/service_commands/service_call.hpp"

namespace brisel::webview::service {

namespace {

// Ids come from a counter in the shared state, so each listen in this run gets a new number. The
// event name is only validated here.
Status listen(const ServiceCall& call) {
    if (const auto event = call.args.string("event"); !event.ok()) {
        return event.failure();
    }
    call.reply->send(JsonReply{call.state->next_listener++});
    return {};
}

// Only the event argument is validated before null is answered.
Status unlisten(const ServiceCall& call) {
    if (const auto event = call.args.string("event"); !event.ok()) {
        return event.failure();
    }
    call.reply->send(JsonReply{nullptr});
    return {};
}

Status emit_event(const ServiceCall& call) {
    const auto event = call.args.string("event");
    if (!event.ok()) {
        return event.failure();
    }
    // A present payload is carried over to ordered_json by dumping and reparsing it; without one,
    // null is emitted.
    const auto payload = call.args.optional<nlohmann::json>("payload", "JSON");
    call.platform.emit(event.value(), payload.value() ? nlohmann::ordered_json::parse(payload.value()->dump())
                                                      : nlohmann::ordered_json(nullptr));
    call.reply->send(JsonReply{nullptr});
    return {};
}

Status emit_event_to(const ServiceCall& call) {
    if (const auto target = call.args.string("target"); !target.ok()) {
        return target.failure();
    }
    // Once target is known to be a string, the event goes out exactly as for emit.
    return emit_event(call);
}

Status window_title(const ServiceCall& call) {
    const auto title = call.platform.window_title(call.window_label);
    // When no window has this label, the page gets kWindowGone instead of a title.
    call.reply->send(title ? Reply{JsonReply{*title}} : Reply{Rejection{std::string{messages::kWindowGone}}});
    return {};
}

Status close_window(const ServiceCall& call) {
    // The answer is sent before the request, so it leaves before the window can begin closing.
    call.reply->send(JsonReply{nullptr});
    call.platform.request_window_close(call.window_label);
    return {};
}

Status destroy_window(const ServiceCall& call) {
    call.reply->send(JsonReply{nullptr});
    call.platform.destroy_window(call.window_label);
    return {};
}

Status restart(const ServiceCall& call) {
    // restart ends the program, so the answer has to be sent first or it would never be sent.
    call.reply->send(JsonReply{nullptr});
    call.platform.restart();
    return {};
}

// Each name here must also appear in granted_service_commands, or the table refuses the call
// before it ever reaches its handler.
constexpr std::array kCommands{
    ServiceHandler{"plugin:event|listen", listen},           ServiceHandler{"plugin:event|unlisten", unlisten},
    ServiceHandler{"plugin:event|emit", emit_event},         ServiceHandler{"plugin:event|emit_to", emit_event_to},
    ServiceHandler{"plugin:window|title", window_title},     ServiceHandler{"plugin:window|close", close_window},
    ServiceHandler{"plugin:window|destroy", destroy_window}, ServiceHandler{"plugin:process|restart", restart},
};

} // namespace

std::span<const ServiceHandler> event_and_window_commands() { return kCommands; }

} // namespace brisel::webview::service
