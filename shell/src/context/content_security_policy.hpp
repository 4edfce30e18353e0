#pragma once
// Completing the configured security policy for one served page.

#include <span>
#include <string>
#include <string_view>

#include "context/asset_table.hpp"

namespace brisel::context {

/// The configured policy with the script hashes appended to `script-src` and the style hashes to
/// `style-src`, directives written back in their configured order, separated by "; ". A directive that the
/// policy lacks is added for hashes of its kind.
[[nodiscard]] std::string complete_policy(std::string_view configured, std::span<const HashSource> hashes);

} // namespace brisel::context
