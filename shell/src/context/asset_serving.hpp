#pragma once
// How the page scheme answers a request of the browser view from the asset table: the fallbacks, the
// content type and, for pages, the completed security policy.

#include <optional>
#include <string>
#include <string_view>

#include "context/asset_table.hpp"

namespace brisel::context {

struct ServedAsset {
    std::string key; ///< the entry that answered
    Bytes body;
    std::string content_type;
    /// The completed policy, sent as the "Content-Security-Policy" header; only for HTML pages.
    std::optional<std::string> content_security_policy;
};

/// Answers the request path (the URL's path, still percent-encoded). Nothing when not even the index page
/// can be served.
[[nodiscard]] std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view configured_policy,
                                                     std::string_view request_path);

/// Decodes percent escapes; bytes that do not form valid UTF-8 become U+FFFD.
[[nodiscard]] std::string percent_decode_lossy(std::string_view text);

/// The content type of an entry: from its first bytes when they reveal a binary type, else from the
/// extension ("svg" always from the extension).
[[nodiscard]] std::string content_type_for(std::string_view path, std::span<const std::uint8_t> body);

} // namespace brisel::context
