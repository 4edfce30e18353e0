/*
 * Decides whether a page's call may go ahead, from glob matching of window labels up to the final
 * check. granted_service_commands lists the commands by service, and compiled_permission_table
 * turns each into a "plugin:<service>|<command>" key granted to local pages whose window label
 * matches the main window's pattern. PermissionAuthority::refusal looks a call up in that table,
 * checking denials before grants. Remote pages are refused outright, and commands without the
 * prefix pass without the table being consulted.
 */
#include "webview/permissions.hpp"

#include <algorithm>
#include <stdexcept>

#include "context/config_values.hpp"
#include "webview/messages.hpp"

namespace brisel::webview {

namespace {

constexpr std::string_view kServicePrefix = "plugin:";

/// Iterative glob match with backtracking to the last "*".
bool glob_match(std::string_view pattern, std::string_view text) {
    // p and t walk the pattern and the text. star holds the last "*" seen and star_text the text
    // position it was last tried against, so a mismatch retries that star swallowing one more
    // character. Pattern "a*c" against "abc": "a" matches; the star is recorded with star_text 1;
    // "c" fails against "b", so p returns to 2 and t to 2; "c" matches, and the text ends with p
    // at 3, which is true.
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> star;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (star) {
            p = *star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "main*" matches "main".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    // Any other unconsumed pattern character fails; an empty label matches only a pattern made of
    // stars.
    return p == pattern.size();
}

} // namespace

std::optional<GlobPattern> GlobPattern::parse(std::string_view text) {
    // Empty text, brackets, braces, backslashes and control characters below 0x20 are rejected, so
    // "win[1]" yields nothing.
    const bool valid = !text.empty() && std::ranges::none_of(text, [](char c) {
        return c == '[' || c == ']' || c == '{' || c == '}' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (!valid) {
        return std::nullopt;
    }
    return GlobPattern{std::string{text}};
}

bool GlobPattern::matches(std::string_view label) const { return glob_match(m_text, label); }

const std::vector<GrantedService>& granted_service_commands() {
    // What the page's features call and what the program answers (service_commands.hpp): events, the
    // window's title, close and destroy, releasing a resource, the save dialog, writing a file (whole, or
    // opened and written to), restarting, the update service, and the drafts of the page's marks. A command that
    // nothing in the program answers is not granted: the page would only ever get "unknown command" from it.
    static const std::vector<GrantedService> services{
        {"event", {"listen", "unlisten", "emit", "emit_to"}},
        {"window", {"title", "close", "destroy"}},
        {"resources", {"close"}},
        {"dialog", {"save"}},
        {"fs", {"write_file", "open", "write"}},
        {"process", {"restart"}},
        {"updater", {"check", "download", "install", "download_and_install"}},
        {"drafts", {"read_all", "write_part", "write", "remove"}},
    };
    // A function-local static, built once on first use and handed out by reference.
    return services;
}

// ("fs", "write") gives "plugin:fs|write".
std::string service_command_name(std::string_view service, std::string_view command) {
    return std::string{kServicePrefix} + std::string{service} + "|" + std::string{command};
}

// Only the prefix is checked, not whether the rest names a known service.
bool is_service_command(std::string_view command) { return command.starts_with(kServicePrefix); }

PermissionTable compiled_permission_table() {
    PermissionTable table;
    for (const GrantedService& service : granted_service_commands()) {
        for (const std::string_view command : service.commands) {
            // Parsed again for each command, so every entry owns its own pattern; a label breaking
            // parse's rules makes the whole build throw.
            auto pattern = GlobPattern::parse(context::kMainWindowLabel);
            if (!pattern) {
                throw std::runtime_error{"the window pattern of the permission table does not parse"};
            }
            // operator[] creates the command's entry list on first use; nothing is ever added to
            // denied here.
            table.granted[service_command_name(service.service, command)].push_back(
                GrantEntry{.origin = PageOrigin::Local, .window_patterns = {std::move(*pattern)}});
        }
    }
    return table;
}

std::optional<std::string> PermissionAuthority::refusal(std::string_view command, std::string_view window_label,
                                                        PageOrigin origin) const {
    // Non-local pages are refused before the command is examined, so this covers the program's own
    // commands as well.
    if (origin != PageOrigin::Local) {
        return std::string{messages::kRemotePage};
    }
    if (!is_service_command(command)) {
        return std::nullopt;
    }
    // An entry applies when its origin is the caller's and at least one of its patterns matches
    // the window label.
    const auto applies = [&](const GrantEntry& entry) {
        return entry.origin == origin && std::ranges::any_of(entry.window_patterns, [&](const GlobPattern& pattern) {
                   return pattern.matches(window_label);
               });
    };
    // Denials are checked first, so a denial overrides a grant for the same command, origin and
    // window.
    if (const auto denied = m_table.denied.find(command);
        denied != m_table.denied.end() && std::ranges::any_of(denied->second, applies)) {
        return messages::command_denied(command);
    }
    const auto granted = m_table.granted.find(command);
    // A command missing from the table, or granted only to other windows, is refused:
    // "plugin:fs|write" from a window whose label the pattern does not match gets
    // command_not_granted.
    if (granted == m_table.granted.end() || !std::ranges::any_of(granted->second, applies)) {
        return messages::command_not_granted(command);
    }
    return std::nullopt;
}

} // namespace brisel::webview
