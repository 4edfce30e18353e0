#include <string_view>

#include <gtest/gtest.h>

#include "webview/navigation_policy.hpp"

namespace brisel::webview {
namespace {

struct Case {
    std::string_view name;
    std::string_view uri;
    NavigationTarget target;
    NavigationCause cause;
    NavigationVerdict expected;
};

constexpr auto Same = NavigationTarget::SameView;
constexpr auto New = NavigationTarget::NewWindow;
constexpr auto Click = NavigationCause::UserLinkClick;
constexpr auto Script = NavigationCause::Other;

constexpr Case k_cases[] = {
    {"own page", "brisel://localhost/index.html", Same, Script, NavigationVerdict::Show},
    {"own origin", "brisel://localhost", Same, Script, NavigationVerdict::Show},
    {"print frame", "about:blank", Same, Script, NavigationVerdict::Show},
    {"own blob document", "blob:brisel://localhost/5f1c", Same, Script, NavigationVerdict::Show},
    {"own page in a new window", "brisel://localhost/index.html", New, Click, NavigationVerdict::Refuse},
    {"clicked https in a new window", "https://example.test/a?b=1", New, Click, NavigationVerdict::OpenInSystem},
    {"clicked http in the view", "http://example.test/", Same, Click, NavigationVerdict::OpenInSystem},
    {"clicked mailto", "mailto:pessoa@example.test", Same, Click, NavigationVerdict::OpenInSystem},
    {"scheme in upper case", "HTTPS://example.test/", New, Click, NavigationVerdict::OpenInSystem},
    {"https by script", "https://example.test/", Same, Script, NavigationVerdict::Refuse},
    {"window.open by script", "https://example.test/", New, Script, NavigationVerdict::Refuse},
    {"clicked javascript:", "javascript:alert(1)", Same, Click, NavigationVerdict::Refuse},
    {"clicked file:", "file:///etc/passwd", Same, Click, NavigationVerdict::Refuse},
    {"clicked ftp:", "ftp://example.test/", New, Click, NavigationVerdict::Refuse},
    {"clicked data:", "data:text/html,x", Same, Click, NavigationVerdict::Refuse},
    {"another origin of our scheme", "brisel://elsewhere/index.html", Same, Click, NavigationVerdict::Refuse},
    {"a look-alike of our origin", "brisel://localhost.example.test/", Same, Script, NavigationVerdict::Refuse},
    {"a foreign blob", "blob:https://example.test/5f1c", Same, Script, NavigationVerdict::Refuse},
    {"scheme alone", "https:", Same, Click, NavigationVerdict::Refuse},
    {"no scheme", "example.test/pagina", Same, Click, NavigationVerdict::Refuse},
    {"space inside", "https://example.test/a b", Same, Click, NavigationVerdict::Refuse},
    {"line break inside", "mailto:a@example.test\n--help", Same, Click, NavigationVerdict::Refuse},
    {"empty", "", Same, Click, NavigationVerdict::Refuse},
};

TEST(NavigationPolicy, DecidesEveryKindOfNavigation) {
    for (const Case& c : k_cases) {
        EXPECT_EQ(decide_navigation(c.uri, c.target, c.cause), c.expected) << c.name;
    }
}

} // namespace
} // namespace brisel::webview
