#include "webview/permissions.hpp"

#include <algorithm>
#include <stdexcept>

#include "context/config_values.hpp"

namespace brisel::webview {

namespace {

constexpr std::string_view k_service_prefix = "plugin:";

/// Iterative glob match with backtracking to the last "*".
bool glob_match(std::string_view pattern, std::string_view text) {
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
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

std::optional<GlobPattern> GlobPattern::parse(std::string_view text) {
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
    // The default sets of the core services, the window's close and destroy, the save dialog, writing a
    // file (whole, or opened and written to), restarting, and the update service's default set.
    static const std::vector<GrantedService> services{
        {"app",
         {"version", "name", "framework_version", "identifier", "bundle_type", "supports_multiple_windows",
          "register_listener", "remove_listener"}},
        {"event", {"listen", "unlisten", "emit", "emit_to"}},
        {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"menu",
         {"new",
          "append",
          "prepend",
          "insert",
          "remove",
          "remove_at",
          "items",
          "get",
          "popup",
          "create_default",
          "set_as_app_menu",
          "set_as_window_menu",
          "text",
          "set_text",
          "is_enabled",
          "set_enabled",
          "set_accelerator",
          "set_as_windows_menu_for_nsapp",
          "set_as_help_menu_for_nsapp",
          "is_checked",
          "set_checked",
          "set_icon"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"resources", {"close"}},
        {"tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
          "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"}},
        {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
        {"window",
         {"title",
          "theme",
          "scale_factor",
          "inner_position",
          "outer_position",
          "inner_size",
          "outer_size",
          "cursor_position",
          "current_monitor",
          "primary_monitor",
          "available_monitors",
          "monitor_from_point",
          "is_maximized",
          "is_minimized",
          "is_fullscreen",
          "is_focused",
          "is_decorated",
          "is_resizable",
          "is_maximizable",
          "is_minimizable",
          "is_closable",
          "is_visible",
          "is_enabled",
          "is_always_on_top",
          "get_all_windows",
          "activity_name",
          "scene_identifier",
          "internal_toggle_maximize",
          "close",
          "destroy"}},
        {"dialog", {"save"}},
        {"fs", {"write_file", "open", "write"}},
        {"process", {"restart"}},
        {"updater", {"check", "download", "install", "download_and_install"}},
    };
    return services;
}

std::string service_command_name(std::string_view service, std::string_view command) {
    return std::string{k_service_prefix} + std::string{service} + "|" + std::string{command};
}

bool is_service_command(std::string_view command) { return command.starts_with(k_service_prefix); }

PermissionTable compiled_permission_table() {
    PermissionTable table;
    for (const GrantedService& service : granted_service_commands()) {
        for (const std::string_view command : service.commands) {
            auto pattern = GlobPattern::parse(context::MAIN_WINDOW_LABEL);
            if (!pattern) {
                throw std::runtime_error{"the window pattern of the permission table does not parse"};
            }
            table.granted[service_command_name(service.service, command)].push_back(
                GrantEntry{.origin = PageOrigin::Local, .window_patterns = {std::move(*pattern)}});
        }
    }
    return table;
}

std::optional<std::string> PermissionAuthority::refusal(std::string_view command, std::string_view window_label,
                                                        PageOrigin origin) const {
    if (origin != PageOrigin::Local) {
        return "páginas de fora do programa não podem chamar comandos.";
    }
    if (!is_service_command(command)) {
        return std::nullopt;
    }
    const auto applies = [&](const GrantEntry& entry) {
        return entry.origin == origin && std::ranges::any_of(entry.window_patterns, [&](const GlobPattern& pattern) {
                   return pattern.matches(window_label);
               });
    };
    if (const auto denied = m_table.denied.find(command);
        denied != m_table.denied.end() && std::ranges::any_of(denied->second, applies)) {
        return "o comando " + std::string{command} + " é negado a esta janela.";
    }
    const auto granted = m_table.granted.find(command);
    if (granted == m_table.granted.end() || !std::ranges::any_of(granted->second, applies)) {
        return "o comando " + std::string{command} + " não foi concedido a esta janela.";
    }
    return std::nullopt;
}

} // namespace brisel::webview
