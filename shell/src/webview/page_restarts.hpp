#pragma once
// Whether a page whose process ended unexpectedly (a crash inside a PDF, the out-of-memory killer, a
// sandbox violation) is started again. A page that keeps ending, say on every open of one PDF, would
// otherwise be restarted for ever; a few ends close together stop the restarts. Free of the toolkit, so
// that the rule is tested without a display.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace brisel::webview {

class PageRestarts {
public:
    using Clock = std::chrono::steady_clock;

    /// This many ends within `kSpan` stop the restarts.
    static constexpr std::size_t kEndsThatStop = 3;
    static constexpr std::chrono::seconds kSpan{60};

    /// Records an end of the page at `now`: true when the page is to be started again, false once it has
    /// ended `kEndsThatStop` times within `kSpan` (and from then on: a stopped page stays stopped).
    [[nodiscard]] bool restart_after_end(Clock::time_point now);

    /// True once the restarts have stopped.
    [[nodiscard]] bool stopped() const { return m_stopped; }

private:
    /// The ends within the last `kSpan`, oldest first.
    std::deque<Clock::time_point> m_recent_ends;
    bool m_stopped{false};
};

/// Added to the page's address when it is started again, so that the new page tells the user.
inline constexpr std::string_view kRestartedPageQuery = "page-restarted";

/// The page shown in place of ours once the restarts have stopped: the notice alone, without script or
/// anything to fetch.
[[nodiscard]] std::string not_restarted_page();

} // namespace brisel::webview
