#include <string_view>

#include <gtest/gtest.h>

#include "webview/navigation_policy.hpp"

namespace brisel::webview {
namespace {

// One row of the table: name labels a failure, and the other four fields are the call's three
// arguments and its expected answer.
struct Case {
    std::string_view name;
    std::string_view uri;
    NavigationTarget target;
    NavigationCause cause;
    NavigationVerdict expected;
};

constexpr auto kSame = NavigationTarget::SameView;
constexpr auto kNew = NavigationTarget::NewWindow;
constexpr auto kClick = NavigationCause::UserLinkClick;
// Any cause other than a user's link click, such as a script's load or window.open, is passed as
// NavigationCause::Other.
constexpr auto kScript = NavigationCause::Other;

// An outside https page goes to the system only when a click starts it, whether in the view or a
// new window, and is refused when a script starts it. The app's own page is refused once it
// targets a new window. "scheme in upper case" expects the scheme to match without regard to case.
constexpr Case kCases[] = {
    {"own page", "brisel://localhost/index.html", kSame, kScript, NavigationVerdict::Show},
    {"own origin", "brisel://localhost", kSame, kScript, NavigationVerdict::Show},
    {"print frame", "about:blank", kSame, kScript, NavigationVerdict::Show},
    {"own blob document", "blob:brisel://localhost/5f1c", kSame, kScript, NavigationVerdict::Show},
    {"own page in a new window", "brisel://localhost/index.html", kNew, kClick, NavigationVerdict::Refuse},
    {"clicked https in a new window", "https://example.test/a?b=1", kNew, kClick, NavigationVerdict::OpenInSystem},
    {"clicked http in the view", "http://example.test/", kSame, kClick, NavigationVerdict::OpenInSystem},
    {"clicked mailto", "mailto:pessoa@example.test", kSame, kClick, NavigationVerdict::OpenInSystem},
    {"scheme in upper case", "HTTPS://example.test/", kNew, kClick, NavigationVerdict::OpenInSystem},
    {"https by script", "https://example.test/", kSame, kScript, NavigationVerdict::Refuse},
    {"window.open by script", "https://example.test/", kNew, kScript, NavigationVerdict::Refuse},
    {"clicked javascript:", "javascript:alert(1)", kSame, kClick, NavigationVerdict::Refuse},
    {"clicked file:", "file:///etc/passwd", kSame, kClick, NavigationVerdict::Refuse},
    {"clicked ftp:", "ftp://example.test/", kNew, kClick, NavigationVerdict::Refuse},
    {"clicked data:", "data:text/html,x", kSame, kClick, NavigationVerdict::Refuse},
    {"another origin of our scheme", "brisel://elsewhere/index.html", kSame, kClick, NavigationVerdict::Refuse},
    {"a look-alike of our origin", "brisel://localhost.example.test/", kSame, kScript, NavigationVerdict::Refuse},
    {"a foreign blob", "blob:https://example.test/5f1c", kSame, kScript, NavigationVerdict::Refuse},
    {"scheme alone", "https:", kSame, kClick, NavigationVerdict::Refuse},
    {"no scheme", "example.test/pagina", kSame, kClick, NavigationVerdict::Refuse},
    {"space inside", "https://example.test/a b", kSame, kClick, NavigationVerdict::Refuse},
    {"line break inside", "mailto:a@example.test\n--help", kSame, kClick, NavigationVerdict::Refuse},
    {"empty", "", kSame, kClick, NavigationVerdict::Refuse},
};

TEST(NavigationPolicy, DecidesEveryKindOfNavigation) {
    for (const Case& c : kCases) {
        // The loop goes on after a mismatch, and each failure names its row.
        EXPECT_EQ(decide_navigation(c.uri, c.target, c.cause), c.expected) << c.name;
    }
}

} // namespace
} // namespace brisel::webview
