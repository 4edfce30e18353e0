/*
 * Keeps a sliding window of recent page ends and stops the restarts for good once too many fall
 * inside it; not_restarted_page is the static page shown in their place.
 */
#include "webview/page_restarts.hpp"

#include "webview/messages.hpp"

namespace brisel::webview {

bool PageRestarts::restart_after_end(Clock::time_point now) {
    // Once stopped, ends are no longer recorded.
    if (m_stopped) {
        return false;
    }
    // An end exactly kSpan old already drops out. Ends at 0 s, 30 s and 60 s leave two, so the
    // page restarts; ends at 0 s, 30 s and 59 s make three, which stops it.
    while (!m_recent_ends.empty() && now - m_recent_ends.front() >= kSpan) {
        m_recent_ends.pop_front();
    }
    m_recent_ends.push_back(now);
    m_stopped = m_recent_ends.size() >= kEndsThatStop;
    return !m_stopped;
}

std::string not_restarted_page() {
    return R"(<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Brisel PDF</title></head>)"
           R"(<body style="margin:0;display:flex;align-items:center;justify-content:center;min-height:100vh;)"
           R"(font:16px/1.5 system-ui,sans-serif;color:#1f2937;background:#f8fafc">)"
           R"(<p id="page-not-restarted" role="alert" style="max-width:36em;padding:24px">)" +
           std::string{messages::kPageNotRestarted} + "</p></body></html>";
}

} // namespace brisel::webview
