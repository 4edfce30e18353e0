/*
 * Builds the updater from the application context. The OS, architecture and installer kind are
 * fixed at compile time, the endpoints and public key come from the updater settings, the version
 * comes from the package, and requests go through a libcurl client whose user agent carries that
 * version.
 */
#include "update/update_setup.hpp"

namespace brisel::update {

namespace {

#if defined(_WIN32)
// Only the Windows build names an installer kind; elsewhere it is nullopt.
constexpr std::string_view kOs = "windows";
/// The installer kind this program ships in.
constexpr std::optional<std::string_view> kInstallerKind = "nsis";
#else
constexpr std::string_view kOs = "linux";
/// No installer kind exists for this system.
constexpr std::optional<std::string_view> kInstallerKind = std::nullopt;
#endif

#if defined(__x86_64__) || defined(_M_X64)
// Any architecture other than x86-64 or ARM64 is reported as "unknown".
constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::string_view kArch = "aarch64";
#else
constexpr std::string_view kArch = "unknown";
#endif

} // namespace

// Passes the compile-time OS, architecture and installer kind to platform_keys.
std::vector<std::string> this_platform_keys() { return platform_keys(kOs, kArch, kInstallerKind); }

std::shared_ptr<const Updater> make_updater(const context::AppContext& context,
                                            std::shared_ptr<InstallerLauncher> launcher) {
    const auto& settings = context.config.updater;
    UpdaterSettings updater_settings{
        .endpoints = settings.at("endpoints").get<std::vector<std::string>>(),
        .public_key = settings.at("pubkey").get<std::string>(),
        .current_version = context.package.version,
        .platform_keys = this_platform_keys(),
    };
    // The user agent carries the package version, the same one the updater compares against.
    auto http = std::make_shared<const CurlHttpClient>(updater_user_agent(context.package.version));
    return std::make_shared<const Updater>(std::move(updater_settings), std::move(http), std::move(launcher));
}

} // namespace brisel::update
