/*
 * Ends the process on programming errors and gives the Builder its chainable setters. plugin
 * appends a service; each other setter replaces its earlier value.
 */
#include "webview/application.hpp"

#include <cstdio>
#include <cstdlib>

namespace brisel::webview {

void fatal_error(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers, so stderr is flushed just before.
    std::_Exit(101);
}

Builder& Builder::plugin(std::unique_ptr<Service> service) {
    m_parts.services.push_back(std::move(service));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    m_parts.setup = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    m_parts.command_handler = std::move(handler);
    return *this;
}

Builder& Builder::body_limits(BodyLimits limits) {
    m_parts.body_limits = std::move(limits);
    return *this;
}

} // namespace brisel::webview
