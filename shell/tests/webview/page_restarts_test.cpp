/*
 * Checks PageRestarts, which answers at each end of the page whether to restart it: every end
 * restarts until three ends fall within one 60-second span, after which the page stays stopped.
 */
#include <chrono>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "webview/page_restarts.hpp"

namespace brisel::webview {
namespace {

using std::chrono::seconds;

struct Case {
    std::string_view name;
    /// Seconds after the first end at which the page ends, in order.
    std::vector<int> ends;
    /// Whether each end restarts the page.
    std::vector<bool> restarts;
};

// In "the oldest end leaves the span", the end at 60 still restarts because 60 - 0 is a full span,
// while at 89 the ends at 30, 60 and 89 lie within 59 seconds, so it stops.
const Case kCases[] = {
    {"one end restarts", {0}, {true}},
    {"two quick ends restart", {0, 1}, {true, true}},
    {"the third end within the span stops", {0, 1, 2}, {true, true, false}},
    {"third end just inside the span stops", {0, 30, 59}, {true, true, false}},
    {"ends a span apart keep restarting", {0, 60, 120, 180}, {true, true, true, true}},
    {"the oldest end leaves the span", {0, 30, 60, 89}, {true, true, true, false}},
    {"a stopped page stays stopped", {0, 1, 2, 500}, {true, true, false, false}},
};

TEST(PageRestartsTest, RestartsUntilThreeEndsWithinSixtySeconds) {
    // A fixed start time keeps the cases independent of the real clock.
    const PageRestarts::Clock::time_point start{seconds{1000}};
    for (const Case& test : kCases) {
        PageRestarts restarts;
        for (std::size_t index = 0; index < test.ends.size(); ++index) {
            EXPECT_EQ(restarts.restart_after_end(start + seconds{test.ends[index]}), test.restarts[index])
                << test.name << ", end " << index;
        }
        // stopped() must agree with the answer given for the last end.
        EXPECT_EQ(restarts.stopped(), !test.restarts.back()) << test.name;
    }
}

} // namespace
} // namespace brisel::webview
