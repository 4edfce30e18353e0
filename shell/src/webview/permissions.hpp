#pragma once
// The permission authority: which platform-service commands a page may call. A service command is named
// "plugin:<service>|<command>"; it passes only when the compiled table grants it to the calling window for
// the kind of page that calls (our own pages, or a remote address). The program's own commands, which carry
// no "plugin:" prefix, are not subject to the table.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::webview {

/// A glob over labels: "*" matches any run of characters, "?" one character, everything else itself.
class GlobPattern {
public:
    /// Nothing when the text is not a pattern (empty, or holding a character that labels never hold).
    [[nodiscard]] static std::optional<GlobPattern> parse(std::string_view text);
    [[nodiscard]] bool matches(std::string_view label) const;
    [[nodiscard]] const std::string& text() const { return m_text; }

private:
    explicit GlobPattern(std::string text) : m_text{std::move(text)} {}
    std::string m_text;
};

/// Where a calling page comes from.
enum class PageOrigin {
    /// A page of our own scheme, served from the asset table.
    Local,
    /// Any other address.
    Remote,
};

/// One grant of one command.
struct GrantEntry {
    PageOrigin origin{PageOrigin::Local};
    std::vector<GlobPattern> window_patterns;
};

/// The resolved table: immutable once built. Commands are keyed by their full name.
struct PermissionTable {
    std::map<std::string, std::vector<GrantEntry>, std::less<>> granted;
    std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
};

/// The command names granted to the window "main", by service, in the order of the compiled table.
struct GrantedService {
    std::string_view service;
    std::vector<std::string_view> commands;
};
[[nodiscard]] const std::vector<GrantedService>& granted_service_commands();

/// The compiled table for this program: every command of `granted_service_commands()` granted once to
/// local pages of the window "main"; nothing denied; no scopes. Throws when a window pattern does not parse.
[[nodiscard]] PermissionTable compiled_permission_table();

/// The full name of a service command: "plugin:<service>|<command>".
[[nodiscard]] std::string service_command_name(std::string_view service, std::string_view command);

/// True for a command of a platform service (subject to the table), false for the program's own.
[[nodiscard]] bool is_service_command(std::string_view command);

/// Consulted on every call of a page.
class PermissionAuthority {
public:
    explicit PermissionAuthority(PermissionTable table) : m_table{std::move(table)} {}

    /// Nothing when the call may go ahead; otherwise why it is refused (Portuguese, for the page).
    [[nodiscard]] std::optional<std::string> refusal(std::string_view command, std::string_view window_label,
                                                     PageOrigin origin) const;
    [[nodiscard]] const PermissionTable& table() const { return m_table; }

private:
    PermissionTable m_table;
};

} // namespace brisel::webview
