/*
 * Keeps one process-wide sink behind a mutex.
 */
#include "base/log.hpp"

#include <mutex>
#include <utility>

namespace brisel::log {

namespace {

std::mutex g_sink_mutex;
Sink g_sink;

} // namespace

Sink set_sink(Sink sink) {
    std::lock_guard lock{g_sink_mutex};
    return std::exchange(g_sink, std::move(sink));
}

void warn(std::string_view target, std::string_view message) {
    Sink sink;
    {
        std::lock_guard lock{g_sink_mutex};
        // The sink is copied under the lock and called outside it, so a sink that itself logs or
        // calls set_sink does not block on the mutex.
        sink = g_sink;
    }
    if (sink) {
        sink(Level::Warning, target, message);
    }
}

} // namespace brisel::log
