#pragma once
// What the browser view does with each navigation: it shows only our own pages; a link that the user
// clicked to a web or mail address goes to the system's browser or mail program; everything else is
// refused. Free of the toolkit, so that the rules are tested without a display.

#include <string_view>

namespace brisel::webview {

enum class NavigationTarget { SameView, NewWindow };
enum class NavigationCause { UserLinkClick, Other };

enum class NavigationVerdict {
    /// The view goes there (our own pages and the documents their frames use).
    Show,
    /// The view stays; the address opens in the system's default program for its scheme.
    OpenInSystem,
    Refuse,
};

/// Addresses a view of ours may show: our own pages, and the blank and same-origin blob documents that
/// frames of those pages use.
[[nodiscard]] bool is_own_page_address(std::string_view uri);

/// True for an absolute "http:", "https:" or "mailto:" address (scheme in any case) without white space
/// or control characters: the links that leave the program for the system's browser or mail program.
[[nodiscard]] bool is_system_link(std::string_view uri);

/// A new window is never shown; a view shows only our own pages; only a link the user clicked may reach
/// the system's programs, so a page cannot launch them by script.
[[nodiscard]] NavigationVerdict decide_navigation(std::string_view uri, NavigationTarget target, NavigationCause cause);

} // namespace brisel::webview
