#pragma once
// The update service: asks the update host for the manifest, decides whether a newer version is offered,
// downloads and verifies it, and hands it to the platform's installer launcher.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "context/version.hpp"
#include "update/http_client.hpp"
#include "update/installer.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"

namespace brisel::update {

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    /// Base64 text of the minisign public-key file.
    std::string public_key;
    context::SemanticVersion current_version;
    /// Platform keys to look for in a manifest's `platforms`, in order.
    std::vector<std::string> platform_keys;
};

/// A newer version on offer.
struct UpdateOffer {
    context::SemanticVersion current_version;
    context::SemanticVersion version;
    std::optional<std::string> date;
    std::optional<std::string> notes;
    Download download;
    nlohmann::json raw_manifest;
};

/// The largest feed body taken: a manifest is a few hundred bytes, its release notes a few KB.
inline constexpr std::uint64_t kMaxFeedSize = 256 * 1024;

/// What one endpoint's answer means for the check.
struct FeedAnswer {
    enum class Kind { NoUpdate, Manifest, Skip } kind;
    std::optional<UpdateManifest> manifest;
    /// For `Skip`: the reason, remembered as the check's error when it is a failure worth reporting.
    std::optional<std::string> error;
};

/// Reads one endpoint's response: 204 means no update; another status outside 200..299 is skipped without
/// an error of its own; a body that is not a manifest (not JSON, nested too deep, not of the manifest's
/// form) is skipped with its reason.
[[nodiscard]] FeedAnswer read_feed_response(const HttpResponse& response);

class Updater {
public:
    Updater(UpdaterSettings settings, std::shared_ptr<const HttpClient> http,
            std::shared_ptr<InstallerLauncher> launcher);

    /// The offer when the feed has a version above the current one; nothing when it has none, and nothing
    /// without asking the feed (one log line) when the launcher cannot hand an installer over.
    [[nodiscard]] Result<std::optional<UpdateOffer>> check(std::chrono::milliseconds timeout) const;
    /// The offer's download (within the offer's stated size, else `kMaxDownloadSize`), verified against the
    /// configured key and refused unless its trusted comment names the offered release; a failure writes
    /// and starts nothing. Nothing is fetched when the launcher cannot hand an installer over.
    [[nodiscard]] Result<Bytes> download(const UpdateOffer& offer) const;
    /// Hands a verified download to the launcher once it is a known installer kind.
    [[nodiscard]] Status install(const Bytes& verified_download) const;

    [[nodiscard]] const UpdaterSettings& settings() const { return m_settings; }

private:
    UpdaterSettings m_settings;
    std::shared_ptr<const HttpClient> m_http;
    std::shared_ptr<InstallerLauncher> m_launcher;
};

/// Whether a verified signature's trusted comment names the release `version`: one of its tab-separated
/// fields is "version:<version>" or the setup program's name as the release tooling signs it,
/// "file:brisel-<version>-setup.exe". The manifest is not signed, so this binds the signed installer to the
/// version on offer: an older signed installer cannot be offered as a newer one.
[[nodiscard]] bool trusted_comment_names_release(std::string_view trusted_comment,
                                                 const context::SemanticVersion& version);

/// The user agent of the update service's requests.
[[nodiscard]] std::string updater_user_agent(const context::SemanticVersion& version);

} // namespace brisel::update
