#pragma once
// The application context: the compiled configuration the desktop program starts from. Built once per
// process on the context thread, then only read.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/asset_table.hpp"
#include "context/version.hpp"

namespace brisel::context {

struct WindowConfig {
    std::string label{"main"};
    std::string page{"index.html"};
    std::string title;
    int width{800};
    int height{600};
    int min_width{0};
    int min_height{0};
    bool resizable{true};
};

struct Identity {
    std::string product_name;
    std::string version;
    /// Reverse-domain identifier; also the single-instance name on the session bus.
    std::string identifier;
};

struct SecurityConfig {
    std::string content_security_policy;
    bool complete_policy_per_page{true};
};

/// Read by the build only; a release ignores it.
struct BuildConfig {
    Url dev_server;
    std::string frontend_dist;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppConfig {
    Identity identity;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    BuildConfig build;
    std::vector<std::string> icon_files;
    /// Per-service settings; only the updater has some: {"endpoints": [...], "pubkey": "..."}.
    nlohmann::ordered_json updater;
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    std::unique_ptr<const AssetTable> assets;
    /// 32 x 32 RGBA, a view of constant data.
    std::span<const std::uint8_t> window_icon;
};

/// Builds the whole context from the compiled constants, moving `assets` into it. Throws when a constant
/// does not parse (the version or the development server address).
[[nodiscard]] AppContext build_app_context(AssetTable assets);

} // namespace brisel::context
