// The compiled configuration. Every value is a constant of the build; the update endpoint and key come
// from build settings (see shell/CMakeLists.txt).
#include <stdexcept>
#include <string>

#include "context/app_context.hpp"
#include "context/config_values.hpp"
#include "context/window_icon.hpp"

#ifndef BRISEL_VERSION_TEXT
#error "BRISEL_VERSION_TEXT must be set by the build"
#endif
#ifndef BRISEL_UPDATE_ENDPOINT
#error "BRISEL_UPDATE_ENDPOINT must be set by the build"
#endif
#ifndef BRISEL_UPDATE_PUBKEY
#error "BRISEL_UPDATE_PUBKEY must be set by the build"
#endif

namespace brisel::context {

// Gathers the build's constants into the configuration and package description. It throws
// std::runtime_error when the development address or the version text does not parse, so a bad
// build setting surfaces at start-up.
AppContext build_app_context(AssetTable assets) {
    AppConfig config;
    config.identity = {.product_name = std::string{kProductName},
                       .version = BRISEL_VERSION_TEXT,
                       .identifier = std::string{kAppIdentifier}};
    // The single window, labelled "main", opens at 1280 x 820 and cannot be resized below 900 x
    // 600.
    config.windows.push_back({.label = std::string{kMainWindowLabel},
                              .page = "index.html",
                              .title = std::string{kWindowTitle},
                              .width = 1280,
                              .height = 820,
                              .min_width = 900,
                              .min_height = 600,
                              .resizable = true});
    config.security.content_security_policy = std::string{kContentSecurityPolicy};

    const auto dev_server = Url::parse("http://127.0.0.1:8765/");
    if (!dev_server) {
        throw std::runtime_error{"the development server address does not parse"};
    }
    config.build = {.dev_server = *dev_server, .frontend_dist = "../dist"};
    config.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
    // The updater block is a JSON object holding one endpoint in an array and the public key, both
    // taken from build macros.
    config.updater = nlohmann::ordered_json::object();
    config.updater["endpoints"] = nlohmann::ordered_json::array({BRISEL_UPDATE_ENDPOINT});
    config.updater["pubkey"] = BRISEL_UPDATE_PUBKEY;

    // BRISEL_VERSION_TEXT must be a semantic version such as "1.4.0" or "1.4.0-beta.2".
    const auto version = SemanticVersion::parse(config.identity.version);
    if (!version) {
        throw std::runtime_error{"the version text \"" + config.identity.version + "\" is not a semantic version"};
    }
    PackageInfo package{.name = config.identity.product_name,
                        .version = *version,
                        .authors = "Quenfor",
                        .description = "Brisel e anotador local de PDFs do Quenfor",
                        .package_name = "brisel-pdf-quenfor"};

    // The table moves into a pointer to const, so no request can change it afterwards.
    return AppContext{.config = std::move(config),
                      .package = std::move(package),
                      .assets = std::make_unique<const AssetTable>(std::move(assets)),
                      .window_icon = window_icon_pixels()};
}

} // namespace brisel::context
