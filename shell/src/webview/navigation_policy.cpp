/*
 * Sorts each navigation into show, open in the system, or refuse. decide_navigation first checks
 * for an own-page address in the same view, then for a user-clicked link with an allowed scheme.
 * is_system_link refuses white space and control bytes before scheme_of reads and lower-cases the
 * scheme.
 */
#include "webview/navigation_policy.hpp"

#include <array>
#include <string>

#include "context/config_values.hpp"

namespace brisel::webview {

namespace {

constexpr std::array<std::string_view, 3> kSystemLinkSchemes{"http", "https", "mailto"};

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/// The scheme of an absolute address, in lower case; empty when there is none.
std::string scheme_of(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    // A scheme must be non-empty and start with a letter, so "1http:x" and ":x" have none.
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(uri.front())) {
        return {};
    }
    std::string scheme;
    for (const char c : uri.substr(0, colon)) {
        // Any other character before the colon, such as '/' in "a/b:c", means the colon does not
        // end a scheme.
        if (!is_ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return {};
        }
        scheme += ascii_lower(c);
    }
    return scheme;
}

} // namespace

bool is_own_page_address(std::string_view uri) {
    // Requiring "/" after the origin keeps an address that merely begins with the origin's text,
    // such as the origin followed by ".example", from matching; the bare origin is accepted
    // separately.
    const std::string own = std::string{context::kPageOrigin} + "/";
    return uri.starts_with(own) || uri == context::kPageOrigin || uri == "about:blank" || uri == "about:srcdoc" ||
           uri.starts_with("blob:" + own);
}

bool is_system_link(std::string_view uri) {
    for (const char c : uri) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x00 to 0x20 and DEL are refused, so a link holding a space, tab or newline never
        // leaves the program.
        if (byte <= 0x20 || byte == 0x7f) {
            return false;
        }
    }
    const std::string scheme = scheme_of(uri);
    // "mailto:" alone is refused. With no scheme, scheme is empty and the loop below finds no
    // match.
    if (uri.size() <= scheme.size() + 1) {
        return false; // nothing after the scheme
    }
    for (const std::string_view allowed : kSystemLinkSchemes) {
        if (scheme == allowed) {
            return true;
        }
    }
    return false;
}

NavigationVerdict decide_navigation(std::string_view uri, NavigationTarget target, NavigationCause cause) {
    // A new window never reaches Show, even for our own page, though a user's click on a system
    // link in one still opens it in the system.
    if (target == NavigationTarget::SameView && is_own_page_address(uri)) {
        return NavigationVerdict::Show;
    }
    if (cause == NavigationCause::UserLinkClick && is_system_link(uri)) {
        return NavigationVerdict::OpenInSystem;
    }
    return NavigationVerdict::Refuse;
}

} // namespace brisel::webview
