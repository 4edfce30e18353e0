#pragma once
// The update service of this program, set up from the configuration's service settings.

#include <memory>

#include "context/app_context.hpp"
#include "update/updater.hpp"

namespace brisel::update {

/// The platform keys this build looks for in an update manifest.
[[nodiscard]] std::vector<std::string> this_platform_keys();

/// The updater with the configured endpoints and public key, the package's version, HTTPS through libcurl
/// and the platform's installer launcher.
[[nodiscard]] std::shared_ptr<const Updater> make_updater(const context::AppContext& context,
                                                          std::shared_ptr<InstallerLauncher> launcher);

} // namespace brisel::update
